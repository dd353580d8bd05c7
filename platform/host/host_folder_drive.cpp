// The host folder drive: every directory is a file descriptor opened relative
// to its parent with O_NOFOLLOW, every file is opened with O_NOFOLLOW and
// checked to be a plain file, so no name can lead outside the folder.
#include "platform/host/host_folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace platform {

namespace {

// Owns one host file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = o.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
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

// O_NONBLOCK keeps a FIFO swapped in for a file from blocking the open;
// regular files ignore it.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

DriveError FromErrno(int err) {
    switch (err) {
        case ENOENT:
        case ELOOP:  // a symbolic link where a name was expected
            return DriveError::kNotFound;
        case ENOTDIR:
            return DriveError::kNotDirectory;
        case EEXIST:
            return DriveError::kExists;
        case EMFILE:
        case ENFILE:
            return DriveError::kTooManyOpen;
        default:
            return DriveError::kDenied;
    }
}

bool Listable(const struct stat& st) {
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// A copy staged for `target` by this process: ".TARGET.PID-N", which DOS
// cannot see (no DOS name begins with a dot).
constexpr int kStagedTries = 100;

std::string StagedName(const std::string& target, int n) {
    return "." + target + "." + std::to_string(::getpid()) + "-" + std::to_string(n);
}

// The process that staged `name` beside its target, when the name has the
// staged form and the target is a plain file beside it; else 0.
pid_t StagedBy(int dirFd, const std::string& name) {
    if (name.size() < 6 || name[0] != '.') return 0;
    const size_t dash = name.rfind('-');
    const size_t dot = name.rfind('.', dash);
    if (dash == std::string::npos || dot == std::string::npos || dot < 2 ||
        dash == name.size() - 1 || dash == dot + 1 || dash - dot > 11) {
        return 0;
    }
    const auto digits = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (name[i] < '0' || name[i] > '9') return false;
        }
        return true;
    };
    if (!digits(dot + 1, dash) || !digits(dash + 1, name.size())) return 0;
    struct stat target {};
    const std::string targetName = name.substr(1, dot - 1);
    if (::fstatat(dirFd, targetName.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(target.st_mode)) {
        return 0;
    }
    const long pid = std::strtol(name.c_str() + dot + 1, nullptr, 10);
    return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

// Removes the copies that processes which no longer run staged in the folder
// and left behind (a kill between the copy's naming and its rename, or a
// host without unnamed files).
void SweepStaleCopies(int dirFd) {
    int scanFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scanFd < 0) return;
    DIR* d = ::fdopendir(scanFd);
    if (d == nullptr) {
        ::close(scanFd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
        const std::string name = e->d_name;
        const pid_t pid = StagedBy(dirFd, name);
        if (pid == 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : stale) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            ::unlinkat(dirFd, name.c_str(), 0);
        }
    }
}

// An unnamed file in the folder, which vanishes with its last descriptor
// until it is linked in: a kill cannot leave it behind. Invalid where the file
// system has none, or where the link by /proc could not be made.
UniqueFd OpenUnnamed(int dirFd, mode_t mode) {
    if (::access("/proc/self/fd", X_OK) != 0) return UniqueFd();
    return UniqueFd(::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
}

DriveEntry EntryOf(const std::string& name, const struct stat& st) {
    DriveEntry e;
    e.name = name;
    e.directory = S_ISDIR(st.st_mode);
    e.readOnly = (st.st_mode & S_IWUSR) == 0;
    e.executable = S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
    e.size = e.directory ? 0 : static_cast<uint64_t>(st.st_size);
    std::tm tm{};
    time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    e.changed = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return e;
}

class HostFile final : public DriveFile {
  public:
    explicit HostFile(UniqueFd fd) : fd_(std::move(fd)) {}
    // A copy written in place of a host program: moved over it at the close.
    // An unnamed copy (staged empty) gets its name only then.
    HostFile(UniqueFd fd, UniqueFd dir, std::string staged, std::string target, bool emptied)
        : fd_(std::move(fd)),
          dir_(std::move(dir)),
          staged_(std::move(staged)),
          target_(std::move(target)),
          staging_(true),
          changed_(emptied) {}
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile() override { Close(); }

    // A copy goes on disk first and then over the program in one rename, so
    // the program file is always either the old one or the whole new one; a
    // copy that missed a write, or could not be flushed or moved, is removed,
    // and one that nothing changed is dropped. A running program keeps its
    // old image; the next start sees the new one.
    bool Close() override {
        if (closed_) return kept_;
        closed_ = true;
        if (!staging_) return kept_;
        kept_ = !failed_ && (!changed_ || ::fsync(fd_.get()) == 0);
        if (kept_ && changed_ && staged_.empty()) kept_ = LinkUnnamed();
        if (kept_ && changed_) {
            kept_ = ::renameat(dir_.get(), staged_.c_str(), dir_.get(), target_.c_str()) == 0;
        }
        fd_ = UniqueFd();
        if (!kept_ || !changed_) {
            if (!staged_.empty()) ::unlinkat(dir_.get(), staged_.c_str(), 0);
            return kept_;
        }
        ::fsync(dir_.get());
        return true;
    }

    std::optional<size_t> Read(uint64_t pos, void* buf, size_t n) override {
        size_t done = 0;
        auto* bytes = static_cast<uint8_t*>(buf);
        while (done < n) {
            ssize_t got =
                ::pread(fd_.get(), bytes + done, n - done, static_cast<off_t>(pos + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::nullopt;
            if (got == 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

    size_t Write(uint64_t pos, const void* buf, size_t n) override {
        size_t done = 0;
        const auto* bytes = static_cast<const uint8_t*>(buf);
        while (done < n) {
            ssize_t put =
                ::pwrite(fd_.get(), bytes + done, n - done, static_cast<off_t>(pos + done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            done += static_cast<size_t>(put);
        }
        if (done > 0) changed_ = true;
        if (done < n) failed_ = true;
        return done;
    }

    bool Truncate(uint64_t length) override {
        const bool ok = ::ftruncate(fd_.get(), static_cast<off_t>(length)) == 0;
        changed_ = true;
        if (!ok) failed_ = true;
        return ok;
    }

    std::optional<uint64_t> Size() override {
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0) return std::nullopt;
        return static_cast<uint64_t>(st.st_size);
    }

  private:
    // Gives the finished unnamed copy a staged name beside its target, for
    // the rename; the name's window is two calls long, and a copy a kill
    // leaves in it is swept at the next write.
    bool LinkUnnamed() {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int n = 0; n < kStagedTries; ++n) {
            std::string name = StagedName(target_, n);
            if (::linkat(AT_FDCWD, self.c_str(), dir_.get(), name.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                staged_ = std::move(name);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    UniqueFd fd_;
    UniqueFd dir_;
    std::string staged_;
    std::string target_;
    bool staging_ = false;  // written through a copy that takes the target's place
    bool changed_ = false;  // written to or truncated since it was opened
    bool failed_ = false;   // a write or a truncation fell short
    bool closed_ = false;
    bool kept_ = true;
};

class HostDir final : public DriveDir {
  public:
    explicit HostDir(UniqueFd fd) : fd_(std::move(fd)) {}

    std::vector<DriveEntry> List() override {
        std::vector<DriveEntry> out;
        int scanFd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (scanFd < 0) return out;
        DIR* d = ::fdopendir(scanFd);
        if (d == nullptr) {
            ::close(scanFd);
            return out;
        }
        while (const dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || e->d_type == DT_LNK) continue;
            struct stat st {};
            if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (Listable(st)) out.push_back(EntryOf(name, st));
        }
        ::closedir(d);
        return out;
    }

    std::optional<DriveEntry> Find(const std::string& name) override {
        struct stat st {};
        if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !Listable(st)) {
            return std::nullopt;
        }
        return EntryOf(name, st);
    }

    DriveResult<std::unique_ptr<DriveDir>> OpenDir(const std::string& name) override {
        UniqueFd sub(
            ::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.valid()) return {nullptr, FromErrno(errno)};
        return {std::make_unique<HostDir>(std::move(sub)), DriveError::kNone};
    }

    DriveResult<std::unique_ptr<DriveFile>> Open(const std::string& name, Access access,
                                                 bool truncate) override {
        int flags = access == Access::kRead    ? O_RDONLY
                    : access == Access::kWrite ? O_WRONLY
                                               : O_RDWR;
        if (truncate) flags |= O_TRUNC;
        // A host program is never written in place: a write that stopped half
        // way would leave a program that cannot start.
        struct stat named {};
        if (access != Access::kRead &&
            ::fstatat(fd_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(named.st_mode) && (named.st_mode & S_IXUSR) != 0) {
            return StageCopy(name, truncate);
        }
        UniqueFd fd(::openat(fd_.get(), name.c_str(), flags | kOpenFlags));
        if (!fd.valid() && errno == ETXTBSY) return StageCopy(name, truncate);
        if (!fd.valid()) return {nullptr, FromErrno(errno)};
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return {nullptr, DriveError::kDenied};
        }
        return {std::make_unique<HostFile>(std::move(fd)), DriveError::kNone};
    }

    DriveResult<std::unique_ptr<DriveFile>> Create(const std::string& name,
                                                   bool readOnly) override {
        SweepStaleCopies(fd_.get());
        UniqueFd fd(::openat(fd_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags,
                             readOnly ? 0444 : 0666));
        if (!fd.valid()) return {nullptr, FromErrno(errno)};
        return {std::make_unique<HostFile>(std::move(fd)), DriveError::kNone};
    }

    DriveError Remove(const std::string& name) override {
        return ::unlinkat(fd_.get(), name.c_str(), 0) == 0 ? DriveError::kNone : FromErrno(errno);
    }

    DriveError MakeDir(const std::string& name) override {
        return ::mkdirat(fd_.get(), name.c_str(), 0777) == 0 ? DriveError::kNone : FromErrno(errno);
    }

    DriveError RemoveDir(const std::string& name) override {
        if (::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) == 0) return DriveError::kNone;
        return errno == ENOTEMPTY || errno == EEXIST ? DriveError::kDenied : FromErrno(errno);
    }

    DriveError SetReadOnly(const std::string& name, bool readOnly) override {
        // Only the write permission bits carry a DOS attribute.
        UniqueFd fd(::openat(fd_.get(), name.c_str(), O_RDONLY | kOpenFlags));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return DriveError::kDenied;
        mode_t mode = st.st_mode & 07777;
        mode = readOnly ? (mode & ~0222u) : (mode | S_IWUSR);
        return ::fchmod(fd.get(), mode) == 0 ? DriveError::kNone : DriveError::kDenied;
    }

    DriveError Rename(const std::string& name, DriveDir& to, const std::string& newName,
                      bool replace) override {
        int toFd = static_cast<HostDir&>(to).fd_.get();
        if (replace) {
            // A host program that is replaced keeps its mode bits, as one
            // written through its copy does.
            struct stat replaced {
            }, from{};
            if (::fstatat(toFd, newName.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(replaced.st_mode) && (replaced.st_mode & S_IXUSR) != 0 &&
                ::fstatat(fd_.get(), name.c_str(), &from, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(from.st_mode) &&
                ::fchmodat(fd_.get(), name.c_str(), replaced.st_mode & 0777, 0) != 0) {
                return FromErrno(errno);
            }
            return ::renameat(fd_.get(), name.c_str(), toFd, newName.c_str()) == 0
                       ? DriveError::kNone
                       : FromErrno(errno);
        }
        // Never over an entry that holds the name, even one DOS cannot see (a link).
        int rc = ::renameat2(fd_.get(), name.c_str(), toFd, newName.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // A host file system without no-replace renames: check, then rename.
            struct stat st {};
            if (::fstatat(toFd, newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                return DriveError::kExists;
            }
            rc = ::renameat(fd_.get(), name.c_str(), toFd, newName.c_str());
        }
        return rc == 0 ? DriveError::kNone : FromErrno(errno);
    }

  private:
    // Makes a copy of a host program (running or not) beside it, with its mode
    // bits, for writing: an unnamed file where the host has them, else under
    // a name DOS cannot see; the file's close moves it into place.
    DriveResult<std::unique_ptr<DriveFile>> StageCopy(const std::string& name, bool truncate) {
        UniqueFd src(::openat(fd_.get(), name.c_str(), O_RDONLY | kOpenFlags));
        struct stat st {};
        if (!src.valid() || ::fstat(src.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return {nullptr, DriveError::kDenied};
        }
        SweepStaleCopies(fd_.get());
        const mode_t mode = st.st_mode & 07777;
        std::string staged;
        UniqueFd dst = OpenUnnamed(fd_.get(), mode);
        for (int n = 0; n < kStagedTries && !dst.valid(); ++n) {
            staged = StagedName(name, n);
            dst = UniqueFd(
                ::openat(fd_.get(), staged.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, mode));
        }
        if (!dst.valid()) return {nullptr, DriveError::kDenied};
        bool copied = true;
        if (!truncate) {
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
        if (!copied || ::fchmod(dst.get(), mode) != 0) {
            if (!staged.empty()) ::unlinkat(fd_.get(), staged.c_str(), 0);
            return {nullptr, DriveError::kDenied};
        }
        UniqueFd dir(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
        return {std::make_unique<HostFile>(std::move(dst), std::move(dir), staged, name, truncate),
                DriveError::kNone};
    }

    UniqueFd fd_;
};

class HostFolderDrive final : public Drive {
  public:
    explicit HostFolderDrive(UniqueFd root) : root_(std::move(root)) {}
    std::unique_ptr<DriveDir> Root() override {
        UniqueFd dir(::openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid()) return nullptr;
        return std::make_unique<HostDir>(std::move(dir));
    }

  private:
    UniqueFd root_;
};

}  // namespace

std::unique_ptr<Drive> OpenHostFolderDrive(const std::string& folder) {
    UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        std::fprintf(stderr, "virtual PC: cannot open folder %s for drive C:\n", folder.c_str());
        return nullptr;
    }
    return std::make_unique<HostFolderDrive>(std::move(root));
}

}  // namespace platform
