// Pieces shared by the DOS unit's sources and by nothing else: the host file
// descriptor holder, open-file and search records, and the DOS name rules. It
// knows the host's POSIX calls but nothing of the register interface.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace platform {

// Owns one host file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_ = -1;
};

// What a handle refers to. Duplicated handles share one record and so one
// file position, as DOS's system file table does.
struct Dos::OpenFile {
    enum class Kind { kFile, kConsole, kNull };
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();  // puts a staged copy in the place of its original

    Kind kind = Kind::kFile;
    UniqueFd fd;
    Access access = Access::kReadWrite;
    uint32_t position = 0;
    // A running host program cannot be opened for writing; it is written
    // through a copy (stagedName in dir) that replaces targetName at the close.
    UniqueFd dir;
    std::string stagedName;
    std::string targetName;
};

// The result of walking a DOS path to its last component.
struct Dos::Located {
    enum class Type { kNone, kFile, kDirectory };
    UniqueFd dir;                         // host directory holding the last component
    std::vector<std::string> components;  // the whole path, 8.3 upper case
    std::string dosName;                  // the last component; empty for the root
    std::string hostName;                 // its host entry; empty when it does not exist
    Type type = Type::kNone;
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

// Host errno to the DOS error a file call reports.
DosError FromErrno(int err, DosError notFound = DosError::kFileNotFound);

}  // namespace platform
