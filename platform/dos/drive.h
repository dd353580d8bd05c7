// What DOS needs of the storage behind a drive letter: directories that list,
// look up, create and remove entries by their stored names, and files read and
// written at a position. DOS applies its own name rules (8.3, case, devices,
// attributes) on top; a drive only stores. A drive never reaches outside
// itself: a directory opens only directories below it. The host folder behind
// drive C: is one implementation (platform/host/host_folder_drive.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a drive operation failed. DOS turns these into its error codes, which
// depend on the call (a missing name is "file" or "path not found").
enum class DriveError : uint8_t {
    kNone,
    kNotFound,
    kNotDirectory,  // a component of the way is not a directory
    kExists,        // the name is taken, also by an entry DOS cannot see
    kTooManyOpen,
    kDenied,  // anything else: permissions, a full or read-only medium, not empty
};

template <class T>
struct DriveResult {
    T value{};
    DriveError error = DriveError::kNone;
    bool ok() const { return error == DriveError::kNone; }
};

// The local time of an entry's last change, as a calendar reads it.
struct DriveTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// One entry of a directory: only plain files and directories are listed.
struct DriveEntry {
    std::string name;  // as stored
    bool directory = false;
    bool readOnly = false;
    bool executable = false;  // a program of the host (DOS shows it as NAME.EXE)
    uint64_t size = 0;
    DriveTime changed;
};

// An open file. Positions are absolute; the handle keeps none.
class DriveFile {
  public:
    virtual ~DriveFile() = default;
    // Bytes read (fewer at the end of the file); nothing on an error.
    virtual std::optional<size_t> Read(uint64_t pos, void* buf, size_t n) = 0;
    // Bytes written; fewer when the medium is full.
    virtual size_t Write(uint64_t pos, const void* buf, size_t n) = 0;
    virtual bool Truncate(uint64_t length) = 0;
    virtual std::optional<uint64_t> Size() = 0;
    // The last handle on the file closes: a file written through a copy takes
    // its place now. False when what was written could not be kept whole; the
    // file is then as it was before it was opened. Called once.
    virtual bool Close() { return true; }
};

class DriveDir {
  public:
    enum class Access : uint8_t { kRead, kWrite, kReadWrite };

    virtual ~DriveDir() = default;
    virtual std::vector<DriveEntry> List() = 0;
    virtual std::optional<DriveEntry> Find(const std::string& name) = 0;
    virtual DriveResult<std::unique_ptr<DriveDir>> OpenDir(const std::string& name) = 0;
    // An existing plain file; truncate empties it.
    virtual DriveResult<std::unique_ptr<DriveFile>> Open(const std::string& name, Access access,
                                                         bool truncate) = 0;
    // A new file for reading and writing; kExists when the name is taken.
    virtual DriveResult<std::unique_ptr<DriveFile>> Create(const std::string& name,
                                                           bool readOnly) = 0;
    virtual DriveError Remove(const std::string& name) = 0;
    virtual DriveError MakeDir(const std::string& name) = 0;
    virtual DriveError RemoveDir(const std::string& name) = 0;
    virtual DriveError SetReadOnly(const std::string& name, bool readOnly) = 0;
    // Moves name to `to`/newName. Without replace a taken target is kExists;
    // with it, an existing file is replaced in one step.
    virtual DriveError Rename(const std::string& name, DriveDir& to, const std::string& newName,
                              bool replace) = 0;
};

class Drive {
  public:
    virtual ~Drive() = default;
    virtual std::unique_ptr<DriveDir> Root() = 0;  // nullptr when the medium is gone
};

}  // namespace platform
