// The Windows calls on the Linux desktop.
#include "platform/host/desktop_windows.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/win16/profile.h"

// Xlib last: its macros (None, Bool, Status) must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::host {

namespace fs = std::filesystem;

namespace {

// Answers a program's Windows calls with Linux means: profile files, starting programs, looking up
// running programs and windows, message boxes and the environment. File names arrive in DOS form,
// and HostPath turns them into existing host files, matching the last part without regard to case;
// the profile calls and WinExec both rest on it. Running programs are found by name in /proc.
// FindWindow asks the Wayland window list if there is one and otherwise an X11 connection that is
// opened once and kept. Module and window handles count from 1, so that 0 can mean nothing was
// found.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    return Lower(a) == Lower(b);
}

std::string Slashes(std::string_view dosPath) {
    std::string p(dosPath);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    return p;
}

// A name without its extension: "NOTEPAD.EXE" -> "NOTEPAD".
std::string_view Stem(std::string_view name) {
    size_t dot = name.rfind('.');
    // A dot in front is part of the name: ".profile" stays whole, and "a.b.c" gives "a.b".
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string_view LastPart(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A plain file at path, not reached through a link at its name: as on drive
// C:, a link never stands for a file.
bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    return IsPlainFile(path) && ::access(path.c_str(), X_OK) == 0;
}

// The bytes of a plain file, opened without following a link at its name.
std::optional<std::string> ReadHostFile(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO. The type is then checked on the
    // descriptor, so it is the opened file that is judged and not whatever the name means later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // A read that fails midway yields nothing, so a caller never takes part of a file for the
    // whole.
    if (!ok) return std::nullopt;
    return text;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take fewer bytes than asked; the loop goes on with what is left.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Puts text in the place of the file `name` in folder dirFd in one step: a new
// file beside it (".NAME.PID-N", created exclusively, never through a name
// that exists or a link), flushed, then renamed over it with the old file's
// mode bits. An entry of that name that is no plain file (a link) is left
// alone and the write refused, as drive C: refuses it.
bool ReplaceHostFile(int dirFd, const std::string& name, std::string_view text) {
    struct stat old {};
    mode_t mode = 0;
    if (::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(old.st_mode)) return false;
        mode = old.st_mode & 0777;
    } else if (errno != ENOENT) {
        return false;
    }
    std::string temp;
    int fd = -1;
    // A name left over from an earlier process with the same id gives EEXIST and the next number
    // is tried; another error ends the attempt at once.
    for (int n = 0; n < 100 && fd < 0; ++n) {
        temp = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(n);
        fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // A mode of 0 stands for no old file, and the new one keeps 0666 less the umask. The fsync
    // comes before the rename, so the name does not move to a file whose bytes have yet to reach
    // the disk.
    bool ok = WriteAll(fd, text) && (mode == 0 || ::fchmod(fd, mode) == 0) && ::fsync(fd) == 0;
    // The close stands first in the expression so that it runs even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0;
    if (!ok) ::unlinkat(dirFd, temp.c_str(), 0);
    return ok;
}

std::optional<std::string> ReadSmall(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[4096];
    // One read of at most 4096 bytes. A longer command line is cut, which does no harm to
    // ProcessesNamed, as it uses only the first word.
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
}

uint16_t ExecError(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return win16::kExecFileNotFound;
        case ENOMEM:
        case EAGAIN:
            return win16::kExecInsufficientMemory;
        // Everything else, EACCES and ENOEXEC among it, counts as a file that cannot be run.
        default:
            return win16::kExecInvalidFormat;
    }
}

// In a started program before its exec: nothing of the launcher's caller
// stays with it. Its standard streams are /dev/null (so a caller reading the
// launcher's output through pipes sees their end when the launcher ends),
// every other inherited descriptor closes at the exec, and signals are as a
// new process has them.
void Detach() {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
        // If the open itself returned 0, 1 or 2, that descriptor is now one of the standard
        // streams and must stay open.
        if (null > 2) ::close(null);
    }
    // The descriptors are marked and not closed here, because WinExec's pipe must still be able to
    // carry an errno if the exec fails. Where close_range fails, the loop marks those below 1024.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 1024; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across an exec, and so does the signal mask, hence both resets.
    // The calls for SIGKILL and SIGSTOP fail, which does not matter.
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Xlib's default handler ends the process. With this one a failed request simply returns its
// failure to the caller.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

// The connection to the X server, opened at the first FindWindow.
struct DesktopWindows::X11 {
    Display* display = nullptr;
    std::vector<::Window> found;  // handle - 1

    ~X11() {
        if (display != nullptr) XCloseDisplay(display);
    }

    std::optional<std::string> Title(::Window w) const {
        Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
        Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        // The UTF-8 title is preferred. The length is in 32-bit units, so 4096 allows up to 16 KiB
        // of title.
        if (XGetWindowProperty(display, w, netName, 0, 4096, False, utf8, &type, &format, &n,
                               &after, &data) == Success &&
            data != nullptr) {
            std::string title(reinterpret_cast<char*>(data), n);
            XFree(data);
            if (type == utf8 && format == 8) return title;
        }
        char* name = nullptr;
        // Windows without a usable UTF-8 title are asked for the older WM_NAME.
        if (XFetchName(display, w, &name) != 0 && name != nullptr) {
            std::string title(name);
            XFree(name);
            return title;
        }
        return std::nullopt;
    }

    bool Matches(::Window w, const char* className, const char* title) const {
        // A null title or class matches every window, so with both null the first window tried is
        // the answer.
        if (title != nullptr) {
            std::optional<std::string> t = Title(w);
            if (!t || *t != title) return false;
        }
        if (className != nullptr) {
            XClassHint hint{};
            if (XGetClassHint(display, w, &hint) == 0) return false;
            // Compares the class part of WM_CLASS, not the instance name, and case counts. Both
            // strings belong to the caller and are freed before the result is used.
            bool same = hint.res_class != nullptr && std::strcmp(hint.res_class, className) == 0;
            if (hint.res_name != nullptr) XFree(hint.res_name);
            if (hint.res_class != nullptr) XFree(hint.res_class);
            if (!same) return false;
        }
        return true;
    }

    std::vector<::Window> Children(::Window w) const {
        ::Window root = 0, parent = 0;
        ::Window* kids = nullptr;
        unsigned int n = 0;
        std::vector<::Window> out;
        // A window that has gone in the meantime makes the query fail and simply has no children.
        if (XQueryTree(display, w, &root, &parent, &kids, &n) != 0 && kids != nullptr) {
            out.assign(kids, kids + n);
            XFree(kids);
        }
        return out;
    }

    // Top-level windows are the root's children, or, under a window manager
    // that frames them, the children of those frames.
    std::optional<::Window> Find(const char* className, const char* title) const {
        for (::Window top : Children(DefaultRootWindow(display))) {
            if (Matches(top, className, title)) return top;
            // The search goes two levels deep and no further; a top-level window is tried before
            // its children.
            for (::Window client : Children(top)) {
                if (Matches(client, className, title)) return client;
            }
        }
        return std::nullopt;
    }
};

DesktopWindows::DesktopWindows(std::string windowsDir, bool headless)
    : windowsDir_(std::move(windowsDir)), headless_(headless) {}

DesktopWindows::~DesktopWindows() = default;

uint16_t DesktopWindows::GetWindowsDirectory(char* buf, uint16_t size) {
    // A buffer too small is left untouched, and the result is the size needed with the terminator:
    // a directory of 10 characters asked for with size 10 gives 11.
    if (windowsDir_.size() + 1 > size) {
        return static_cast<uint16_t>(std::min<size_t>(windowsDir_.size() + 1, 0xFFFF));
    }
    return static_cast<uint16_t>(win16::CopyCut(windowsDir_, buf, size));
}

std::string DesktopWindows::HostPath(std::string_view dosPath) const {
    std::string p = Slashes(dosPath);
    if (p.empty()) return {};
    // An empty result means no such file, here and in the callers of this method.
    if (std::string found = FolderPath(p); !found.empty()) return found;
    // A program file the Windows directory lacks: the installed one.
    const fs::path named(p);
    const std::string name = named.filename().string();
    // Only an .EXE named directly in the Windows directory falls back to the installed folder; the
    // same name in another folder stays missing. The size test asks for at least one character
    // before the extension.
    if (!installed_.empty() && name.size() > 4 && SameText(name.substr(name.size() - 4), ".EXE") &&
        named.has_parent_path() &&
        named.parent_path().lexically_normal() == fs::path(windowsDir_)) {
        return FolderPath(installed_ + "/" + name);
    }
    return {};
}

std::string DesktopWindows::FolderPath(const std::string& p) const {
    std::error_code ec;
    // An exact name wins without a scan. Otherwise the folder is searched for the last part in any
    // case; the folder's own path must match exactly.
    if (IsPlainFile(p)) return p;
    fs::path path(p);
    std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    std::string name = path.filename().string();
    const bool exe = name.size() > 4 && SameText(name.substr(name.size() - 4), ".EXE");
    std::string program;
    // With ec given, a folder that cannot be opened counts as empty and does not throw.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string entry = e.path().filename().string();
        std::string full = (fs::path(dir) / entry).string();
        if (!IsPlainFile(full)) continue;
        if (SameText(entry, name)) return full;
        // For "NOTEPAD.EXE" an executable "notepad" will do, but it is only remembered: the scan
        // goes on because a later entry with the full name takes precedence.
        if (exe && program.empty() && SameText(entry, name.substr(0, name.size() - 4)) &&
            IsExecutableFile(full)) {
            program = full;
        }
    }
    return program;
}

bool DesktopWindows::FileExists(const char* path) {
    return path != nullptr && !HostPath(path).empty();
}

std::string DesktopWindows::ProfilePath(const char* file) const {
    std::string f = Slashes(file != nullptr ? file : "");
    // A bare file name belongs in the Windows directory.
    if (f.find('/') == std::string::npos) f = windowsDir_ + "/" + f;
    std::string found = HostPath(f);
    // A file that does not exist yet keeps the path as asked, so that a write can create it there.
    return found.empty() ? f : found;
}

int DesktopWindows::GetPrivateProfileString(const char* app, const char* key, const char* def,
                                            char* buf, int size, const char* file) {
    std::optional<std::string> ini = ReadHostFile(ProfilePath(file));
    // A file that cannot be read is passed as null, which keeps it distinct from an empty one.
    return win16::ProfileGet(ini ? &*ini : nullptr, app, key, def, buf, size);
}

bool DesktopWindows::WritePrivateProfileString(const char* app, const char* key, const char* value,
                                               const char* file) {
    const std::string path = ProfilePath(file);
    std::string text =
        win16::ProfileSet(ReadHostFile(path).value_or(""), app, key, value != nullptr ? value : "");
    // Written beside the file and put in its place in one step, so a reader
    // never sees half a file.
    const fs::path p(path);
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    // The new file and the rename both work from this descriptor, so they stay in the same folder
    // even if its path is changed meanwhile.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    const bool ok = ReplaceHostFile(dirFd, p.filename().string(), text);
    ::close(dirFd);
    return ok;
}

std::string DesktopWindows::FindProgram(const std::string& name) const {
    std::string p = Slashes(name);
    if (p.find('/') != std::string::npos) return HostPath(p);
    // The search order is the current directory, the Windows directory, then PATH. A name with a
    // slash never gets here.
    std::vector<std::string> places{".", windowsDir_};
    if (const char* path = std::getenv("PATH"); path != nullptr) {
        std::string_view rest = path;
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            // An empty PATH entry means the current directory, which is already first in the list.
            if (colon != 0) places.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    for (const std::string& dir : places) {
        if (std::string found = HostPath(dir + "/" + p); !found.empty()) return found;
    }
    return {};
}

uint16_t DesktopWindows::WinExec(const char* cmdLine, uint16_t /*show*/) {
    std::string_view cmd = cmdLine != nullptr ? cmdLine : "";
    while (!cmd.empty() && cmd.front() == ' ') cmd.remove_prefix(1);
    const auto withExtension = [](std::string name) {
        // Adds the extension when the last part has none: "NOTEPAD" becomes "NOTEPAD.EXE", while
        // "A.COM" stays. The views point into temporary strings that live until the comparison
        // ends, so they must not be kept in variables.
        if (Stem(LastPart(Slashes(name))) == LastPart(Slashes(name))) name += ".EXE";
        return name;
    };
    std::string program;
    std::string_view tail;
    if (!cmd.empty() && cmd.front() == '"') {
        // A quoted program is exactly that file, blanks and all.
        const size_t close = cmd.find('"', 1);
        if (close == std::string_view::npos || close == 1) return win16::kExecFileNotFound;
        program = FindProgram(withExtension(std::string(cmd.substr(1, close - 1))));
        if (program.empty()) return win16::kExecFileNotFound;
        tail = cmd.substr(close + 1);
    } else {
        // Without quotes the name may itself hold blanks, so ever longer beginnings are tried. For
        // "C:\MY APP\X.EXE A.TXT" the first try is "C:\MY.EXE", then "C:\MY APP\X.EXE"; if that
        // one is found, " A.TXT" is the tail. The shortest match wins, and an empty command ends
        // as not found.
        for (size_t end = cmd.find(' ');; end = cmd.find(' ', end + 1)) {
            std::string name = withExtension(std::string(cmd.substr(0, end)));
            if (!cmd.substr(0, end).empty()) program = FindProgram(name);
            if (!program.empty()) {
                tail = end == std::string_view::npos ? std::string_view{} : cmd.substr(end);
                break;
            }
            if (end == std::string_view::npos) return win16::kExecFileNotFound;
        }
    }
    // FindProgram also returns plain files without execute permission; they are refused here,
    // before a process is made.
    if (!IsExecutableFile(program)) return win16::kExecInvalidFormat;

    std::error_code ec;
    // The path must be absolute because the new process changes its directory before the exec.
    const std::string exe = fs::absolute(program, ec).lexically_normal().string();
    // An installed program runs with the Windows directory as its folder.
    const bool installed = !installed_.empty() &&
                           fs::path(exe).parent_path() == fs::path(installed_) &&
                           fs::path(installed_) != fs::path(windowsDir_);
    const std::string folder = installed ? windowsDir_ : fs::path(exe).parent_path().string();
    // The host options stand before the "--" and the words of the command line after it, which by
    // convention keeps those words from being read as options.
    std::vector<std::string> args{exe, "--drive", folder};
    args.insert(args.end(), hostOptions_.begin(), hostOptions_.end());
    args.emplace_back("--");
    std::string word;
    for (char c : tail) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) args.push_back(std::move(word));
            // A moved-from string has no guaranteed content, so it is cleared before it is used
            // again.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) args.push_back(std::move(word));
    std::vector<char*> argv;
    // argv points into the strings of args, which must not change from here on. It is built before
    // the fork, so the child has no memory to allocate.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Started through a short-lived child so that the program is nobody's child
    // here and needs no waiting for; a pipe that closes on exec carries the
    // errno of a failed start back.
    int pipeFds[2];
    // The close-on-exec flag makes a successful exec close the last write end, which the parent
    // sees as an end of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return win16::kExecOutOfMemory;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return win16::kExecInsufficientMemory;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            Detach();
            int err = 0;
            if (::chdir(folder.c_str()) != 0) {
                err = errno;
            } else {
                ::execv(exe.c_str(), argv.data());
                // execv returns only when it has failed.
                err = errno;
            }
            ssize_t w = ::write(pipeFds[1], &err, sizeof err);
            (void)w;
            ::_exit(127);
        }
        // A failed second fork is reported through the same pipe; EAGAIN, for instance, becomes
        // insufficient memory in ExecError.
        if (grandchild < 0) {
            int err = errno;
            ssize_t w = ::write(pipeFds[1], &err, sizeof err);
            (void)w;
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    // Reaps the short-lived child, which exits right after its own fork, so the wait is brief.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t got;
    do {
        // Waits until the exec succeeds or fails. A whole int is the errno of a failure, and 0
        // bytes mean that all write ends have closed; the parent's own had to be closed above for
        // that end to come.
        got = ::read(pipeFds[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    if (got == static_cast<ssize_t>(sizeof err)) return ExecError(err);
    // The low 14 bits of the child's id make the result differ between starts: id 20000 adds 3616.
    // It is the id of the child that has already ended, so it cannot serve to find the program.
    return static_cast<uint16_t>(win16::kExecFirstSuccess + (child & 0x3FFF));
}

int DesktopWindows::ProcessesNamed(std::string_view name) {
    const std::string want = Lower(Stem(name));
    if (want.empty()) return 0;
    int count = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        // A program of this desktop: this user's, and not one that has ended.
        struct stat owner {};
        if (::stat(e.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
        if (auto stat = ReadSmall("/proc/" + pid + "/stat")) {
            // The state letter stands two places after the parenthesis that closes the name. The
            // name may contain parentheses itself, so the last one counts. Z is a zombie and X a
            // dead process.
            const size_t close = stat->rfind(')');
            if (close != std::string::npos && close + 2 < stat->size() &&
                ((*stat)[close + 2] == 'Z' || (*stat)[close + 2] == 'X')) {
                continue;
            }
        }
        std::vector<std::string> names;
        if (auto comm = ReadSmall("/proc/" + pid + "/comm")) {
            if (!comm->empty() && comm->back() == '\n') comm->pop_back();
            // The kernel cuts this name to 15 characters, so longer names are recognised by the
            // command line or the executable below.
            names.push_back(*comm);
        }
        if (auto cmdline = ReadSmall("/proc/" + pid + "/cmdline"); cmdline && !cmdline->empty()) {
            // The arguments are separated by zero bytes, so c_str() ends after the first, the
            // program's own name.
            names.emplace_back(LastPart(cmdline->c_str()));
        }
        std::error_code linkError;
        fs::path exe = fs::read_symlink("/proc/" + pid + "/exe", linkError);
        // The link cannot be read for some processes or once one has gone; the other names then
        // have to do.
        if (!linkError) names.push_back(exe.filename().string());
        for (const std::string& n : names) {
            // "NOTEPAD.EXE" is wanted as "notepad", which fits "notepad" and "Notepad.exe".
            // Comparing the whole name too lets "A.B.EXE" find a process called "a.b". The break
            // counts a process once however many of its names fit.
            if (Lower(n) == want || Lower(Stem(n)) == want) {
                ++count;
                break;
            }
        }
    }
    return count;
}

win16::Handle DesktopWindows::GetModuleHandle(const char* name) {
    if (name == nullptr || ProcessesNamed(name) == 0) return 0;
    for (size_t i = 0; i < modules_.size(); ++i) {
        // A name keeps its handle for good, even after the program ends. The full text is
        // compared, so "NOTEPAD" and "NOTEPAD.EXE" get separate handles.
        if (SameText(modules_[i], name)) return static_cast<win16::Handle>(i + 1);
    }
    // The highest handle given out is 0xFFFE.
    if (modules_.size() >= 0xFFFE) return 0;
    modules_.emplace_back(name);
    return static_cast<win16::Handle>(modules_.size());
}

int DesktopWindows::GetModuleUsage(win16::Handle module) {
    if (module == 0 || module > modules_.size()) return 0;
    // Counted afresh at each call, so an old handle gives 0 once the program has ended.
    return ProcessesNamed(modules_[module - 1]);
}

WaylandToplevels* DesktopWindows::Toplevels() {
    // Tried once only; a null result is kept, and later calls fall through to X11 without another
    // attempt.
    if (!toplevelsTried_ && WaylandSession()) toplevels_ = WaylandToplevels::Open();
    toplevelsTried_ = true;
    return toplevels_.get();
}

std::string DesktopWindows::WindowListSource() {
    if (!WaylandSession()) return {};
    return Toplevels() != nullptr
               ? "win list: Wayland windows, from the compositor's window list"
               : "win list: XWayland's windows only (the compositor offers no window list)";
}

win16::Handle DesktopWindows::FindWindow(const char* className, const char* title) {
    if (WaylandToplevels* list = Toplevels()) {
        // The handle is only a running number and is not tied to the window found; asking again
        // for the same window gives a new one.
        if (!list->Has(className, title) || waylandFound_ >= 0xFFFE) return 0;
        return static_cast<win16::Handle>(++waylandFound_);
    }
    if (x11_ == nullptr) {
        x11_ = std::make_unique<X11>();
        // The X11 object stays even when the display cannot be opened, so the connection is not
        // tried again.
        x11_->display = XOpenDisplay(nullptr);
    }
    if (x11_->display == nullptr) return 0;
    // A window may go while it is looked at; that is no reason to end.
    auto previous = XSetErrorHandler(&IgnoreXErrors);
    std::optional<::Window> w = x11_->Find(className, title);
    // Errors arrive late. The sync brings in those of the search while they are still ignored,
    // before the previous handler returns.
    XSync(x11_->display, False);
    XSetErrorHandler(previous);
    if (!w || x11_->found.size() >= 0xFFFE) return 0;
    x11_->found.push_back(*w);
    return static_cast<win16::Handle>(x11_->found.size());
}

int DesktopWindows::MessageBox(win16::Handle /*owner*/, const char* text, const char* caption,
                               uint16_t style) {
    const char* t = text != nullptr ? text : "";
    const char* c = caption != nullptr ? caption : "";
    // The whole pattern must be set, because the icon styles share bits and a single one may
    // belong to another icon.
    const Uint32 flags = (style & win16::kMbIconExclamation) == win16::kMbIconExclamation
                             ? SDL_MESSAGEBOX_WARNING
                             : SDL_MESSAGEBOX_INFORMATION;
    // Without a display, or when SDL cannot show the box, the text goes to stderr. The answer is
    // OK in every case.
    if (headless_ || SDL_ShowSimpleMessageBox(flags, c, t, nullptr) != 0) {
        std::fprintf(stderr, "%s: %s\n", c, t);
    }
    return win16::kIdOk;
}

const char* DesktopWindows::GetEnv(const char* name) {
    if (name == nullptr) return nullptr;
    const char* value = std::getenv(name);
    if (value == nullptr) return nullptr;
    // The copy lets PATH be rewritten without touching the process's environment. The pointer
    // returned is into env_, so the next successful call overwrites what it points to.
    env_ = value;
    if (std::strcmp(name, "PATH") == 0) {
        for (char& ch : env_) {
            // DOS programs expect semicolons between PATH entries: "/usr/bin:/bin" becomes
            // "/usr/bin;/bin".
            if (ch == ':') ch = ';';
        }
    }
    return env_.c_str();
}

}  // namespace platform::host
