// DOS file handles and name operations over the host folder of drive C:: create,
// open, read, write, seek, close, duplicate, delete, rename, attributes and
// directories. Paths arrive already walked by Resolve; this file adds DOS's
// rules (a read-only file cannot be written or deleted, rename never replaces,
// new names are upper case) and knows nothing of the register interface.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos_internal.h"
#include "platform/machine.h"

namespace platform {

namespace {

using Kind = Dos::OpenFile::Kind;
using Type = Dos::Located::Type;

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool IsReadOnly(int dirFd, const std::string& host) {
    struct stat st {};
    return ::fstatat(dirFd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           (st.st_mode & S_IWUSR) == 0;
}

// Makes a copy of a busy host file (a program that is running) beside it, under
// a name DOS cannot see, for writing; the OpenFile's close moves it into place.
DosError StageCopy(int dirFd, const std::string& host, int flags, Dos::OpenFile& file) {
    UniqueFd src(::openat(dirFd, host.c_str(), O_RDONLY | kOpenFlags));
    struct stat st {};
    if (!src.valid() || ::fstat(src.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return DosError::kAccessDenied;
    }
    std::string staged;
    UniqueFd dst;
    for (int n = 0; n < 100 && !dst.valid(); ++n) {
        staged = "." + host + "." + std::to_string(::getpid()) + "-" + std::to_string(n);
        dst = UniqueFd(::openat(dirFd, staged.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags,
                                st.st_mode & 07777));
    }
    if (!dst.valid()) return DosError::kAccessDenied;
    bool copied = true;
    if ((flags & O_TRUNC) == 0) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(src.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                copied = n == 0;
                break;
            }
            if (::write(dst.get(), buf, static_cast<size_t>(n)) != n) {
                copied = false;
                break;
            }
        }
    }
    if (!copied || ::fchmod(dst.get(), st.st_mode & 07777) != 0) {
        ::unlinkat(dirFd, staged.c_str(), 0);
        return DosError::kAccessDenied;
    }
    file.dir = UniqueFd(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    file.fd = std::move(dst);
    file.stagedName = staged;
    file.targetName = host;
    return DosError::kNone;
}

// Opens a host entry found by Resolve and makes sure it is still a plain file.
DosError OpenHost(int dirFd, const std::string& host, int flags, Dos::OpenFile& file) {
    UniqueFd fd(::openat(dirFd, host.c_str(), flags | kOpenFlags));
    if (!fd.valid() && errno == ETXTBSY) return StageCopy(dirFd, host, flags, file);
    if (!fd.valid()) return FromErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return DosError::kAccessDenied;
    // Regular files ignore O_NONBLOCK; it only kept a swapped-in FIFO from blocking.
    file.fd = std::move(fd);
    return DosError::kNone;
}

int HostAccess(Dos::Access a) {
    switch (a) {
        case Dos::Access::kRead:
            return O_RDONLY;
        case Dos::Access::kWrite:
            return O_WRONLY;
        case Dos::Access::kReadWrite:
            break;
    }
    return O_RDWR;
}

std::shared_ptr<Dos::OpenFile> Device(const std::string& name83, Machine& m) {
    auto f = std::make_shared<Dos::OpenFile>();
    std::string base = name83.substr(0, name83.find('.'));
    if (base == "CON") {
        f->kind = Kind::kConsole;
    } else {
        f->kind = Kind::kNull;
        if (base != "NUL") m.Unmodelled("DOS device " + base + " (treated as NUL)");
    }
    return f;
}

// Moves src to dst's new upper-case name, never over an entry that holds that
// name, even one DOS cannot see (a link).
DosError RenameNoReplace(const Dos::Located& src, const Dos::Located& dst) {
    int rc = ::renameat2(src.dir.get(), src.hostName.c_str(), dst.dir.get(), dst.dosName.c_str(),
                         RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
        // A host file system without no-replace renames: check, then rename.
        struct stat st {};
        if (::fstatat(dst.dir.get(), dst.dosName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            return DosError::kAccessDenied;
        }
        rc = ::renameat(src.dir.get(), src.hostName.c_str(), dst.dir.get(), dst.dosName.c_str());
    }
    if (rc != 0) return errno == EEXIST ? DosError::kAccessDenied : FromErrno(errno);
    return DosError::kNone;
}

}  // namespace

Dos::OpenFile::~OpenFile() {
    if (stagedName.empty()) return;
    fd = UniqueFd();
    // The running program keeps its old image; the next start sees the new one.
    if (::renameat(dir.get(), stagedName.c_str(), dir.get(), targetName.c_str()) != 0) {
        ::unlinkat(dir.get(), stagedName.c_str(), 0);
    }
}

void Dos::ResetHandles() {
    for (auto& h : handles_) h.reset();
    auto con = std::make_shared<OpenFile>();
    con->kind = OpenFile::Kind::kConsole;
    auto null = std::make_shared<OpenFile>();
    null->kind = OpenFile::Kind::kNull;
    handles_[0] = handles_[1] = handles_[2] = con;
    handles_[3] = handles_[4] = null;
}

void Dos::CloseAllFiles() {
    ResetHandles();
}

int Dos::OpenFileCount() const {
    int n = 0;
    for (const auto& h : handles_) {
        if (h && h->kind == OpenFile::Kind::kFile) ++n;
    }
    return n;
}

DosResult<uint16_t> Dos::Install(std::shared_ptr<OpenFile> file) {
    for (size_t i = 0; i < handles_.size(); ++i) {
        if (!handles_[i]) {
            handles_[i] = std::move(file);
            return {static_cast<uint16_t>(i), DosError::kNone};
        }
    }
    return {0, DosError::kTooManyOpenFiles};
}

Dos::OpenFile* Dos::FileOf(uint16_t handle) const {
    return handle < handles_.size() ? handles_[handle].get() : nullptr;
}

DosResult<uint16_t> Dos::Create(std::string_view path, uint8_t attributes) {
    if ((attributes & (kVolume | kDirectory)) != 0) return {0, DosError::kAccessDenied};
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return {0, err};
    if (loc.device) return Install(Device(loc.dosName, m_));
    if (loc.IsRoot() || loc.type == Type::kDirectory) return {0, DosError::kAccessDenied};
    auto file = std::make_shared<OpenFile>();
    if (loc.type == Type::kFile) {
        if (IsReadOnly(loc.dir.get(), loc.hostName)) return {0, DosError::kAccessDenied};
        err = OpenHost(loc.dir.get(), loc.hostName, O_RDWR | O_TRUNC, *file);
    } else {
        mode_t mode = (attributes & kReadOnly) != 0 ? 0444 : 0666;
        UniqueFd fd(::openat(loc.dir.get(), loc.dosName.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | kOpenFlags, mode));
        if (!fd.valid()) {
            // EEXIST: an entry DOS cannot see (a link, a device node) holds the name.
            return {0, errno == EEXIST ? DosError::kAccessDenied
                                       : FromErrno(errno, DosError::kPathNotFound)};
        }
        file->fd = std::move(fd);
    }
    if (err != DosError::kNone) return {0, err};
    return Install(std::move(file));
}

DosResult<uint16_t> Dos::Open(std::string_view path, Access access) {
    if (static_cast<uint8_t>(access) > 2) return {0, DosError::kInvalidAccess};
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return {0, err};
    if (loc.device) return Install(Device(loc.dosName, m_));
    if (loc.type == Type::kNone) return {0, DosError::kFileNotFound};
    if (loc.type == Type::kDirectory) return {0, DosError::kAccessDenied};
    // By the mode bits, not the host's permission check, so the rule holds for
    // every host user alike.
    if (access != Access::kRead && IsReadOnly(loc.dir.get(), loc.hostName)) {
        return {0, DosError::kAccessDenied};
    }
    auto file = std::make_shared<OpenFile>();
    file->access = access;
    err = OpenHost(loc.dir.get(), loc.hostName, HostAccess(access), *file);
    if (err != DosError::kNone) return {0, err};
    return Install(std::move(file));
}

DosError Dos::Close(uint16_t handle) {
    if (FileOf(handle) == nullptr) return DosError::kInvalidHandle;
    handles_[handle].reset();
    return DosError::kNone;
}

DosResult<uint16_t> Dos::Read(uint16_t handle, void* buf, uint16_t n) {
    OpenFile* f = FileOf(handle);
    if (f == nullptr) return {0, DosError::kInvalidHandle};
    if (f->access == Access::kWrite) return {0, DosError::kAccessDenied};
    switch (f->kind) {
        case OpenFile::Kind::kNull:
            return {0, DosError::kNone};
        case OpenFile::Kind::kConsole:
            m_.Unmodelled("reading a line from the console");
            return {0, DosError::kNone};
        case OpenFile::Kind::kFile:
            break;
    }
    size_t done = 0;
    auto* bytes = static_cast<uint8_t*>(buf);
    while (done < n) {
        ssize_t got = ::pread(f->fd.get(), bytes + done, n - done,
                              static_cast<off_t>(f->position) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {0, DosError::kAccessDenied};
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    f->position += static_cast<uint32_t>(done);
    return {static_cast<uint16_t>(done), DosError::kNone};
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
    if (n == 0) {
        if (::ftruncate(f->fd.get(), static_cast<off_t>(f->position)) != 0) {
            return {0, DosError::kAccessDenied};
        }
        return {0, DosError::kNone};
    }
    size_t done = 0;
    const auto* bytes = static_cast<const uint8_t*>(buf);
    while (done < n) {
        ssize_t put = ::pwrite(f->fd.get(), bytes + done, n - done,
                               static_cast<off_t>(f->position) + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;  // disk full: DOS reports the shorter count, no error
        done += static_cast<size_t>(put);
    }
    f->position += static_cast<uint32_t>(done);
    return {static_cast<uint16_t>(done), DosError::kNone};
}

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
            struct stat st {};
            if (::fstat(f->fd.get(), &st) != 0) return {0, DosError::kAccessDenied};
            base = st.st_size;
            break;
        }
        default:
            return {0, DosError::kInvalidFunction};
    }
    int64_t target = base + offset;
    if (target < 0 || target > 0xFFFFFFFFll) return {0, DosError::kSeek};
    f->position = static_cast<uint32_t>(target);
    return {f->position, DosError::kNone};
}

DosResult<uint16_t> Dos::Duplicate(uint16_t handle) {
    if (FileOf(handle) == nullptr) return {0, DosError::kInvalidHandle};
    return Install(handles_[handle]);
}

DosError Dos::ForceDuplicate(uint16_t handle, uint16_t target) {
    if (FileOf(handle) == nullptr || target >= handles_.size()) return DosError::kInvalidHandle;
    handles_[target] = handles_[handle];
    return DosError::kNone;
}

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

DosError Dos::Delete(std::string_view path) {
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.device || loc.type == Type::kDirectory) return DosError::kAccessDenied;
    if (loc.type == Type::kNone) return DosError::kFileNotFound;
    if (IsReadOnly(loc.dir.get(), loc.hostName)) return DosError::kAccessDenied;
    if (::unlinkat(loc.dir.get(), loc.hostName.c_str(), 0) != 0) return FromErrno(errno);
    return DosError::kNone;
}

DosError Dos::Rename(std::string_view from, std::string_view to) {
    Located src, dst;
    DosError err = Resolve(from, src);
    if (err != DosError::kNone) return err;
    if (src.device || src.IsRoot()) return DosError::kAccessDenied;
    if (src.type == Type::kNone) return DosError::kFileNotFound;
    err = Resolve(to, dst);
    if (err != DosError::kNone) return err;
    if (dst.device || dst.IsRoot() || dst.type != Type::kNone) return DosError::kAccessDenied;
    if (src.type == Type::kDirectory &&
        std::vector(src.components.begin(), src.components.end() - 1) !=
            std::vector(dst.components.begin(), dst.components.end() - 1)) {
        return DosError::kAccessDenied;  // a directory is renamed in place, never moved
    }
    return RenameNoReplace(src, dst);
}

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
        if (IsReadOnly(dst.dir.get(), dst.hostName)) return DosError::kAccessDenied;
        // The existing entry keeps its host name.
        if (::renameat(src.dir.get(), src.hostName.c_str(), dst.dir.get(), dst.hostName.c_str()) !=
            0) {
            return FromErrno(errno);
        }
        return DosError::kNone;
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
    uint8_t a = loc.type == Type::kDirectory ? kDirectory : kArchive;
    if (IsReadOnly(loc.dir.get(), loc.hostName)) a |= kReadOnly;
    return {a, DosError::kNone};
}

DosError Dos::SetAttributes(std::string_view path, uint8_t attributes) {
    if ((attributes & (kVolume | kDirectory)) != 0) return DosError::kAccessDenied;
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.IsRoot() || loc.device || loc.type == Type::kNone) return DosError::kFileNotFound;
    if (loc.type == Type::kDirectory) return DosError::kNone;  // nothing a host folder keeps
    // Only read-only has a host meaning (the write permission bits); hidden,
    // system and archive are accepted and not kept.
    UniqueFd fd(::openat(loc.dir.get(), loc.hostName.c_str(), O_RDONLY | kOpenFlags));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return DosError::kAccessDenied;
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & kReadOnly) != 0 ? (mode & ~0222u) : (mode | S_IWUSR);
    if (::fchmod(fd.get(), mode) != 0) return DosError::kAccessDenied;
    return DosError::kNone;
}

DosError Dos::MakeDir(std::string_view path) {
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.IsRoot() || loc.device || loc.type != Type::kNone) return DosError::kAccessDenied;
    if (::mkdirat(loc.dir.get(), loc.dosName.c_str(), 0777) != 0) {
        return FromErrno(errno, DosError::kPathNotFound);
    }
    return DosError::kNone;
}

DosError Dos::RemoveDir(std::string_view path) {
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.IsRoot()) return DosError::kAccessDenied;
    if (loc.type != Type::kDirectory) return DosError::kPathNotFound;
    if (loc.components == cwd_) return DosError::kCurrentDirectory;
    if (::unlinkat(loc.dir.get(), loc.hostName.c_str(), AT_REMOVEDIR) != 0) {
        return FromErrno(errno, DosError::kPathNotFound);  // not empty: access denied
    }
    return DosError::kNone;
}

DosError Dos::ChangeDir(std::string_view path) {
    Located loc;
    DosError err = Resolve(path, loc);
    if (err != DosError::kNone) return err;
    if (loc.type != Type::kDirectory) return DosError::kPathNotFound;
    std::vector<std::string> previous = std::move(cwd_);
    cwd_ = std::move(loc.components);
    constexpr size_t kMaxCurrentDir = 63;  // what function 47h's 64-byte buffer holds
    if (CurrentDir().size() > kMaxCurrentDir) {
        cwd_ = std::move(previous);
        return DosError::kPathNotFound;
    }
    return DosError::kNone;
}

std::string Dos::CurrentDir() const {
    std::string s;
    for (const auto& c : cwd_) {
        if (!s.empty()) s += '\\';
        s += c;
    }
    return s;
}

}  // namespace platform
