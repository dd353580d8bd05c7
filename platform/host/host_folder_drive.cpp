// The host folder drive: every directory is a file descriptor opened relative
// to its parent with O_NOFOLLOW, every file is opened with O_NOFOLLOW and
// checked to be a plain file, so no name can lead outside the folder.
#include "platform/host/host_folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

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
    HostFile(UniqueFd fd, UniqueFd dir, std::string staged, std::string target)
        : fd_(std::move(fd)),
          dir_(std::move(dir)),
          staged_(std::move(staged)),
          target_(std::move(target)) {}
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile() override { Close(); }

    // A copy goes on disk first and then over the program in one rename, so
    // the program file is always either the old one or the whole new one; a
    // copy that missed a write, or could not be flushed or moved, is removed.
    // A running program keeps its old image; the next start sees the new one.
    bool Close() override {
        if (closed_) return kept_;
        closed_ = true;
        if (staged_.empty()) return kept_;
        kept_ = !failed_ && ::fsync(fd_.get()) == 0;
        fd_ = UniqueFd();
        if (kept_) {
            kept_ = ::renameat(dir_.get(), staged_.c_str(), dir_.get(), target_.c_str()) == 0;
        }
        if (!kept_) {
            ::unlinkat(dir_.get(), staged_.c_str(), 0);
            return false;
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
        if (done < n) failed_ = true;
        return done;
    }

    bool Truncate(uint64_t length) override {
        const bool ok = ::ftruncate(fd_.get(), static_cast<off_t>(length)) == 0;
        if (!ok) failed_ = true;
        return ok;
    }

    std::optional<uint64_t> Size() override {
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0) return std::nullopt;
        return static_cast<uint64_t>(st.st_size);
    }

  private:
    UniqueFd fd_;
    UniqueFd dir_;
    std::string staged_;
    std::string target_;
    bool failed_ = false;  // a write or a truncation fell short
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
    // bits, under a name DOS cannot see, for writing; the file's close moves it
    // into place.
    DriveResult<std::unique_ptr<DriveFile>> StageCopy(const std::string& name, bool truncate) {
        UniqueFd src(::openat(fd_.get(), name.c_str(), O_RDONLY | kOpenFlags));
        struct stat st {};
        if (!src.valid() || ::fstat(src.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return {nullptr, DriveError::kDenied};
        }
        std::string staged;
        UniqueFd dst;
        for (int n = 0; n < 100 && !dst.valid(); ++n) {
            staged = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(n);
            dst = UniqueFd(::openat(fd_.get(), staged.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | kOpenFlags, st.st_mode & 07777));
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
        if (!copied || ::fchmod(dst.get(), st.st_mode & 07777) != 0) {
            ::unlinkat(fd_.get(), staged.c_str(), 0);
            return {nullptr, DriveError::kDenied};
        }
        UniqueFd dir(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
        return {std::make_unique<HostFile>(std::move(dst), std::move(dir), staged, name),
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
