// Pieces shared by the DOS unit's sources and by nothing else: open-file and
// search records, and the DOS name rules. It knows nothing of the register
// interface nor of what stores the drive's files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drive.h"

namespace platform {

// What a handle refers to. Duplicated handles share one record and so one
// file position, as DOS's system file table does.
struct Dos::OpenFile {
    enum class Kind { kFile, kConsole, kNull };
    Kind kind = Kind::kFile;
    std::unique_ptr<DriveFile> file;
    Access access = Access::kReadWrite;
    uint32_t position = 0;
    uint16_t handles = 0;    // job file table entries on this record, in every process
    bool inherit = true;     // open mode bit 7 clear: a child gets the handle
    std::string deviceName;  // for a device: CON, AUX, PRN, NUL
};

// What DOS keeps of a process beside its PSP.
struct Dos::Process {
    uint16_t psp = 0;
    std::vector<std::string> cwd;  // components of C:'s current directory
    FarPtr savedDta;               // its DTA while a child runs
    uint16_t imageParagraphs = 0;  // the program's image after the PSP
    bool resident = false;
};

// The result of walking a DOS path to its last component.
struct Dos::Located {
    enum class Type { kNone, kFile, kDirectory };
    std::unique_ptr<DriveDir> dir;        // the directory holding the last component
    std::vector<std::string> components;  // the whole path, 8.3 upper case
    std::string dosName;                  // the last component; empty for the root
    std::string hostName;                 // its stored name; empty when it does not exist
    Type type = Type::kNone;
    bool readOnly = false;
    bool device = false;  // the last component names a DOS device
    bool IsRoot() const { return components.empty(); }
};

// State of a FindFirst/FindNext search: the matches, listed at FindFirst.
struct Dos::Search {
    std::vector<DosDirEntry> matches;
    size_t next = 0;
};

namespace dosname {
// Turns one path component into its 8.3 upper-case form, truncating long parts.
// Returns false for a name DOS refuses. With wildcards, * and ? are allowed
// (a * fills the rest of its part with ?).
bool Normalise(std::string_view in, std::string& out, bool wildcards = false);
// CON, NUL, AUX, PRN, COM1-4, LPT1-3, with or without an extension.
bool IsDevice(std::string_view name83);
// Whether an 8.3 name matches an 8.3 pattern of ? (normalised, * expanded).
bool Matches(std::string_view pattern83, std::string_view name83);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
}  // namespace dosname

// A drive's failure as the DOS error a file call reports.
DosError FromDrive(DriveError err, DosError notFound = DosError::kFileNotFound);

}  // namespace platform
