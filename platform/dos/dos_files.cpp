// DOS file handles and name operations on drive C:: create, open, read, write,
// seek, close, duplicate, delete, rename, attributes and directories. Paths
// arrive already walked by Resolve; this file adds DOS's rules (a read-only file
// cannot be written or deleted, rename never replaces, new names are upper case)
// and knows nothing of the register interface.
#include <algorithm>
#include <string>

#include "platform/core/bus.h"
#include "platform/dos/dos_internal.h"

namespace platform {

namespace {

using Kind = Dos::OpenFile::Kind;
using Type = Dos::Located::Type;

// Value kReadWrite leaves the switch for the final return, and so would a number outside the enum.
// Open turns away numbers above 2 before it calls this, so none of them reaches the drive as
// read-write.
DriveDir::Access DriveAccess(Dos::Access a) {
    switch (a) {
        case Dos::Access::kRead:
            return DriveDir::Access::kRead;
        case Dos::Access::kWrite:
            return DriveDir::Access::kWrite;
        case Dos::Access::kReadWrite:
            break;
    }
    return DriveDir::Access::kReadWrite;
}

// Builds an open file with no host file behind it: the file member is not set here, so code that
// uses a handle must branch on kind before it touches f->file. The extension is cut off first, so
// "CON.TXT" gives the base "CON"; a name without a dot is kept whole, since substr takes npos as
// "to the end".
std::shared_ptr<Dos::OpenFile> Device(const std::string& name83, Bus& bus) {
    auto f = std::make_shared<Dos::OpenFile>();
    std::string base = name83.substr(0, name83.find('.'));
    f->deviceName = base;
    if (base == "CON") {
        f->kind = Kind::kConsole;
    } else {
        f->kind = Kind::kNull;
        // A device such as "PRN" is reported here and then acts as NUL: writes claim the full
        // count and drop the bytes, and reads return 0 bytes.
        if (base != "NUL") bus.Unmodelled("DOS device " + base + " (treated as NUL)");
    }
    return f;
}

// Moves src to dst's new upper-case name, never over an entry that holds that
// name, even one DOS cannot see (a link).
DosError RenameNoReplace(const Dos::Located& src, const Dos::Located& dst) {
    return FromDrive(src.dir->Rename(src.hostName, *dst.dir, dst.dosName, false));
}

}  // namespace

// The volume and directory bits are refused before the path is looked at. A device name then
// yields a handle without any file being created, and only after that do the directory and
// read-only rules apply.
DosResult<uint16_t> Dos::Create(std::string_view path, uint8_t attributes) {
    if ((attributes & (kVolume | kDirectory)) != 0) return {0, DosError::kAccessDenied};
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return {0, err};
    if (loc.device) return Install(Device(loc.dosName, bus_));
    if (loc.IsRoot() || loc.type == Type::kDirectory) return {0, DosError::kAccessDenied};
    auto file = std::make_shared<OpenFile>();
    if (loc.type == Type::kFile) {
        // An existing read-only file is refused here, before the drive is asked to open it, so its
        // contents stay as they were.
        if (loc.readOnly) return {0, DosError::kAccessDenied};
        auto opened = loc.dir->Open(loc.hostName, DriveDir::Access::kReadWrite, true);
        if (!opened.ok()) return {0, FromDrive(opened.error)};
        file->file = std::move(opened.value);
    } else {
        // kExists: an entry DOS cannot see (a link, a device node) holds the name.
        auto made = loc.dir->Create(loc.dosName, (attributes & kReadOnly) != 0);
        if (!made.ok()) return {0, FromDrive(made.error, DosError::kPathNotFound)};
        file->file = std::move(made.value);
    }
    return Install(std::move(file));
}

// The order of the tests decides which error a program sees: a bad access mode comes before a bad
// path, and a missing file before a directory or read-only refusal. Devices are installed before
// those last tests and without recording the access asked for.
DosResult<uint16_t> Dos::Open(std::string_view path, Access access) {
    if (static_cast<uint8_t>(access) > 2) return {0, DosError::kInvalidAccess};
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return {0, err};
    if (loc.device) return Install(Device(loc.dosName, bus_));
    if (loc.type == Type::kNone) return {0, DosError::kFileNotFound};
    if (loc.type == Type::kDirectory) return {0, DosError::kAccessDenied};
    // By the attribute, not the host's permission check, so the rule holds for
    // every host user alike.
    if (access != Access::kRead && loc.readOnly) return {0, DosError::kAccessDenied};
    auto opened = loc.dir->Open(loc.hostName, DriveAccess(access), false);
    if (!opened.ok()) return {0, FromDrive(opened.error)};
    auto file = std::make_shared<OpenFile>();
    // Kept with the open file because Read and Write check it on each call: a handle opened for
    // reading refuses writes, and the reverse.
    file->access = access;
    file->file = std::move(opened.value);
    return Install(std::move(file));
}

// Raises int 13h for a file transfer, so that whatever hooks that vector sees the disk being used.
// The caller's bytes do not pass through here: Read and Write move them through f->file, and the
// registers that come back are ignored. The sector numbers count from the start of the file.
// Callers must pass n above 0.
void Dos::DiskTransfer(uint8_t function, uint32_t position, uint16_t n) {
    // The sectors the bytes span, from DOS's sector buffer, on the first hard disk.
    constexpr uint32_t kSector = 512;
    const uint32_t first = position / kSector;
    // The last byte's sector, inclusive. Position 1000 with n 100 covers bytes 1000 to 1099, so
    // first is 1, last is 2 and the count is 2. A transfer of 65535 bytes from position 511
    // touches 129 sectors, which the cap below brings down to 128.
    const uint32_t last = (position + n - 1) / kSector;
    Regs r;
    r.set_ah(function);
    r.set_al(static_cast<uint8_t>(std::min<uint32_t>(last - first + 1, 0x80)));
    r.set_dl(0x80);
    r.cx = static_cast<uint16_t>(first & 0xFFFF);
    r.es = dosmem::kDataSegment;
    r.bx = dosmem::kSectorBuffer;
    bus_.Int(0x13, r);
}

// Checks the handle, then its access, then its kind, and moves the position by the count really
// read. A short count is not an error, so a caller that needs all n bytes must compare the value
// itself, as LoadProgramFile does.
DosResult<uint16_t> Dos::Read(uint16_t handle, void* buf, uint16_t n) {
    OpenFile* f = FileOf(handle);
    if (f == nullptr) return {0, DosError::kInvalidHandle};
    if (f->access == Access::kWrite) return {0, DosError::kAccessDenied};
    switch (f->kind) {
        case OpenFile::Kind::kNull:
            return {0, DosError::kNone};
        case OpenFile::Kind::kConsole:
            bus_.Unmodelled("reading a line from the console");
            return {0, DosError::kNone};
        case OpenFile::Kind::kFile:
            break;
    }
    // With n 0 at position 0 the last-sector sum in DiskTransfer would wrap to 0xFFFFFFFF and ask
    // for 128 sectors, so an empty read raises no interrupt.
    if (n > 0) DiskTransfer(kDiskRead, f->position, n);
    std::optional<size_t> done = f->file->Read(f->position, buf, n);
    // An empty result is a failed read, unlike a count of 0, and leaves the position where it was.
    if (!done) return {0, DosError::kAccessDenied};
    f->position += static_cast<uint32_t>(*done);
    return {static_cast<uint16_t>(*done), DosError::kNone};
}

DosResult<uint16_t> Dos::Write(uint16_t handle, const void* buf, uint16_t n) {
    OpenFile* f = FileOf(handle);
    if (f == nullptr) return {0, DosError::kInvalidHandle};
    if (f->access == Access::kRead) return {0, DosError::kAccessDenied};
    switch (f->kind) {
        case OpenFile::Kind::kNull:
            return {n, DosError::kNone};
        case OpenFile::Kind::kConsole:
            ConsoleWrite(std::string_view(static_cast<const char*>(buf), n));
            return {n, DosError::kNone};
        case OpenFile::Kind::kFile:
            break;
    }
    // A write of 0 bytes sets the file's size instead: after a seek to 100 it calls Truncate(100).
    // It returns before DiskTransfer, which cannot take n 0, and does not move the position.
    if (n == 0) {
        if (!f->file->Truncate(f->position)) return {0, DosError::kAccessDenied};
        return {0, DosError::kNone};
    }
    DiskTransfer(kDiskWrite, f->position, n);
    // Disk full: DOS reports the shorter count, no error.
    size_t done = f->file->Write(f->position, buf, n);
    f->position += static_cast<uint32_t>(done);
    return {static_cast<uint16_t>(done), DosError::kNone};
}

// Devices accept a seek and stay at 0. For files the size matters only when seeking from the end;
// a target beyond the end is accepted, since nothing here compares it with the size.
DosResult<uint32_t> Dos::Seek(uint16_t handle, int32_t offset, SeekFrom from) {
    OpenFile* f = FileOf(handle);
    if (f == nullptr) return {0, DosError::kInvalidHandle};
    if (f->kind != OpenFile::Kind::kFile) return {0, DosError::kNone};
    int64_t base = 0;
    switch (from) {
        case SeekFrom::kStart:
            break;
        case SeekFrom::kCurrent:
            base = f->position;
            break;
        case SeekFrom::kEnd: {
            std::optional<uint64_t> size = f->file->Size();
            if (!size) return {0, DosError::kAccessDenied};
            base = static_cast<int64_t>(*size);
            break;
        }
        default:
            return {0, DosError::kInvalidFunction};
    }
    // Worked out in 64 bits so that both ends can be tested before narrowing. Position 10 with
    // offset -20 gives -10, and 0xFFFFFFF0 with offset 0x20 gives 0x100000010; both return kSeek
    // and leave the position unchanged.
    int64_t target = base + offset;
    if (target < 0 || target > 0xFFFFFFFFll) return {0, DosError::kSeek};
    f->position = static_cast<uint32_t>(target);
    return {f->position, DosError::kNone};
}

// Bit 7 of the low byte tells a device from a file: it is set in D3h and 84h and clear in 2.
DosResult<uint16_t> Dos::DeviceInfo(uint16_t handle) const {
    const OpenFile* f = FileOf(handle);
    if (f == nullptr) return {0, DosError::kInvalidHandle};
    switch (f->kind) {
        case OpenFile::Kind::kConsole:
            return {0x80D3, DosError::kNone};  // device, console input and output
        case OpenFile::Kind::kNull:
            return {0x8084, DosError::kNone};  // device, the null device
        case OpenFile::Kind::kFile:
            break;
    }
    return {2, DosError::kNone};  // a disk file on drive C: (number 2), not yet written
}

// A file is ready while bytes remain: with a size of 100, position 99 gives FFh and position 100
// gives 00h. If the size cannot be had the answer is "not ready", not an error. The null device is
// ready because a read from it returns at once.
DosResult<uint8_t> Dos::InputStatus(uint16_t handle) {
    OpenFile* f = FileOf(handle);
    if (f == nullptr) return {0, DosError::kInvalidHandle};
    constexpr uint8_t kReady = 0xFF;
    constexpr uint8_t kNotReady = 0x00;
    switch (f->kind) {
        case OpenFile::Kind::kConsole:
            return {KeyAvailable() ? kReady : kNotReady, DosError::kNone};
        case OpenFile::Kind::kNull:
            return {kReady, DosError::kNone};
        case OpenFile::Kind::kFile:
            break;
    }
    const std::optional<uint64_t> size = f->file->Size();
    const bool more = size.has_value() && f->position < *size;
    return {more ? kReady : kNotReady, DosError::kNone};
}

DosError Dos::Delete(std::string_view path) {
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.device || loc.type == Type::kDirectory) return DosError::kAccessDenied;
    if (loc.type == Type::kNone) return DosError::kFileNotFound;
    if (loc.readOnly) return DosError::kAccessDenied;
    return FromDrive(loc.dir->Remove(loc.hostName));
}

// The target name must be wholly free, so renaming a file to the name it already has is refused as
// well. The source's read-only attribute is not tested, and files, unlike directories, may move to
// another directory.
DosError Dos::Rename(std::string_view from, std::string_view to) {
    Located src, dst;
    DosError err = Resolve(from, src);
    if (err != DosError::kNone) return err;
    if (src.device || src.IsRoot()) return DosError::kAccessDenied;
    if (src.type == Type::kNone) return DosError::kFileNotFound;
    err = Resolve(to, dst);
    if (err != DosError::kNone) return err;
    if (dst.device || dst.IsRoot() || dst.type != Type::kNone) return DosError::kAccessDenied;
    // Compares the two paths without their last parts. C:\A\B to C:\A\C compares {A} with {A} and
    // goes on; C:\A\B to C:\D\B compares {A} with {D} and is refused. Taking end() - 1 needs at
    // least one component, so the root tests must come first.
    if (src.type == Type::kDirectory &&
        std::vector(src.components.begin(), src.components.end() - 1) !=
            std::vector(dst.components.begin(), dst.components.end() - 1)) {
        return DosError::kAccessDenied;  // a directory is renamed in place, never moved
    }
    return RenameNoReplace(src, dst);
}

// Like Rename for files only, except that an ordinary file at the target is replaced unless it is
// read-only. A name held by an entry DOS cannot see still goes to RenameNoReplace, which will not
// overwrite it.
DosError Dos::ReplaceFile(std::string_view from, std::string_view to) {
    Located src, dst;
    DosError err = Resolve(from, src);
    if (err != DosError::kNone) return err;
    if (src.device || src.type == Type::kDirectory || src.IsRoot()) return DosError::kAccessDenied;
    if (src.type == Type::kNone) return DosError::kFileNotFound;
    err = Resolve(to, dst);
    if (err != DosError::kNone) return err;
    if (dst.device || dst.IsRoot() || dst.type == Type::kDirectory) return DosError::kAccessDenied;
    if (dst.type == Type::kFile) {
        if (dst.readOnly) return DosError::kAccessDenied;
        // The existing entry keeps its stored name.
        return FromDrive(src.dir->Rename(src.hostName, *dst.dir, dst.hostName, true));
    }
    return RenameNoReplace(src, dst);
}

DosResult<uint8_t> Dos::GetAttributes(std::string_view path) {
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return {0, err};
    if (loc.IsRoot() || loc.device || loc.type == Type::kNone) {
        return {0, DosError::kFileNotFound};
    }
    // Archive is reported for each file whatever was set before, because SetAttributes passes only
    // the read-only flag to the drive.
    uint8_t a = loc.type == Type::kDirectory ? kDirectory : kArchive;
    if (loc.readOnly) a |= kReadOnly;
    return {a, DosError::kNone};
}

// A value without kReadOnly clears that flag on a file, so setting only archive also makes the
// file writable again. A directory reports success and nothing changes.
DosError Dos::SetAttributes(std::string_view path, uint8_t attributes) {
    if ((attributes & (kVolume | kDirectory)) != 0) return DosError::kAccessDenied;
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.IsRoot() || loc.device || loc.type == Type::kNone) return DosError::kFileNotFound;
    if (loc.type == Type::kDirectory) return DosError::kNone;  // nothing a drive keeps
    // Only read-only is stored; hidden, system and archive are accepted and not kept.
    return FromDrive(loc.dir->SetReadOnly(loc.hostName, (attributes & kReadOnly) != 0),
                     DosError::kAccessDenied);
}

DosError Dos::MakeDir(std::string_view path) {
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.IsRoot() || loc.device || loc.type != Type::kNone) return DosError::kAccessDenied;
    return FromDrive(loc.dir->MakeDir(loc.dosName), DosError::kPathNotFound);
}

DosError Dos::RemoveDir(std::string_view path) {
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.IsRoot()) return DosError::kAccessDenied;
    if (loc.type != Type::kDirectory) return DosError::kPathNotFound;
    // The whole component lists are compared. In C:\A\B, removing C:\A passes this test, as {A}
    // differs from {A, B}, and is then refused by the drive because the directory is not empty.
    if (loc.components == CurrentProcess().cwd) return DosError::kCurrentDirectory;
    // Not empty: access denied.
    return FromDrive(loc.dir->RemoveDir(loc.hostName), DosError::kPathNotFound);
}

DosError Dos::ChangeDir(std::string_view path) {
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.type != Type::kDirectory) return DosError::kPathNotFound;
    // The current directory belongs to the process. Start gives a child a copy, so a change made
    // by the child does not move its parent.
    std::vector<std::string>& cwd = CurrentProcess().cwd;
    std::vector<std::string> previous = std::move(cwd);
    cwd = std::move(loc.components);
    constexpr size_t kMaxCurrentDir = 63;  // what function 47h's 64-byte buffer holds
    // CurrentDir measures the process's own list, so the new one has to be in place before the
    // test and the old one is put back on failure. Seven 8-letter names take 56 characters and 6
    // separators, 62 in all, and fit; eight take 71 and do not.
    if (CurrentDir().size() > kMaxCurrentDir) {
        cwd = std::move(previous);
        return DosError::kPathNotFound;
    }
    return DosError::kNone;
}

// Gives no drive and no leading backslash, so {GAMES, EMBER} becomes GAMES\EMBER and the root an
// empty string. Exec relies on this when it adds "C:\" itself, and a separator only when the text
// is not empty.
std::string Dos::CurrentDir() const {
    std::string s;
    for (const auto& c : CurrentProcess().cwd) {
        if (!s.empty()) s += '\\';
        s += c;
    }
    return s;
}

}  // namespace platform
