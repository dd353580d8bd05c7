// DOS path names on the host folder of drive C:: 8.3 name rules, the walk of a
// path component by component with a case-insensitive match of each host
// entry, and directory search. Symbolic links are never followed: an entry that
// is a link is invisible and every directory is opened relative to its parent
// with O_NOFOLLOW, so no path can reach outside the drive's folder. This file
// knows nothing of handles or of the register interface.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>

#include "platform/dos/dos_internal.h"

namespace platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

DosError FromErrno(int err, DosError notFound) {
    switch (err) {
        case ENOENT:
        case ELOOP:  // a symbolic link where a name was expected
            return notFound;
        case ENOTDIR:
            return DosError::kPathNotFound;
        case EMFILE:
        case ENFILE:
            return DosError::kTooManyOpenFiles;
        default:
            return DosError::kAccessDenied;
    }
}

namespace dosname {

namespace {
constexpr std::string_view kInvalid = "\"*+,/:;<=>?[\\]| ";

char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One part (name or extension) of a component, at most `limit` characters kept.
bool Part(std::string_view in, size_t limit, bool wildcards, std::string& out) {
    for (char c : in) {
        auto u = static_cast<unsigned char>(c);
        if (wildcards && c == '*') {
            while (out.size() < limit) out += '?';
            return true;  // DOS ignores what follows a * in its part
        }
        if (wildcards && c == '?') {
            if (out.size() < limit) out += '?';
            continue;
        }
        if (u < 0x20 || kInvalid.find(c) != std::string_view::npos) return false;
        if (out.size() < limit) out += UpperChar(c);
    }
    return true;
}

// The blank-padded 11-character form used to compare names with patterns.
std::string Padded(std::string_view name83) {
    if (name83 == "." || name83 == "..") {
        std::string s(name83);
        s.resize(11, ' ');
        return s;
    }
    size_t dot = name83.find('.');
    std::string name(name83.substr(0, dot));
    std::string ext(dot == std::string_view::npos ? std::string_view{} : name83.substr(dot + 1));
    name.resize(8, ' ');
    ext.resize(3, ' ');
    return name + ext;
}
}  // namespace

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpperChar(c);
    return out;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool Normalise(std::string_view in, std::string& out, bool wildcards) {
    size_t dot = in.find('.');
    std::string_view name = in.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : in.substr(dot + 1);
    if (name.empty() || ext.find('.') != std::string_view::npos) return false;
    std::string n, e;
    if (!Part(name, 8, wildcards, n) || !Part(ext, 3, wildcards, e)) return false;
    out = e.empty() ? n : n + "." + e;
    return true;
}

bool IsDevice(std::string_view name83) {
    std::string_view base = name83.substr(0, name83.find('.'));
    constexpr std::string_view kDevices[] = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                             "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
    for (std::string_view d : kDevices) {
        if (base == d) return true;
    }
    return false;
}

bool Matches(std::string_view pattern83, std::string_view name83) {
    std::string p = Padded(pattern83);
    std::string n = Padded(name83);
    for (size_t i = 0; i < 11; ++i) {
        if (p[i] != '?' && p[i] != n[i]) return false;
    }
    return true;
}

}  // namespace dosname

namespace {

using Type = Dos::Located;

bool StatEntry(int dirFd, const std::string& name, struct stat& st) {
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

bool IsHostExecutable(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

// Calls fn(hostName, stat) for every regular file and directory in dirFd.
template <class Fn>
void ForEachEntry(int dirFd, Fn&& fn) {
    int scanFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scanFd < 0) return;
    DIR* d = ::fdopendir(scanFd);
    if (d == nullptr) {
        ::close(scanFd);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (e->d_type == DT_LNK) continue;
        struct stat st {};
        if (!StatEntry(dirFd, name, st)) continue;
        fn(name, st);
    }
    ::closedir(d);
}

// Finds the host entry whose name is dosName without regard to case. An exact
// upper-case match wins, then the first in byte order, so the choice is stable.
// NAME.EXE falls back to the executable `name`.
bool FindEntry(int dirFd, const std::string& dosName, std::string& host, bool& isDir) {
    bool found = false;
    ForEachEntry(dirFd, [&](const std::string& name, const struct stat& st) {
        if (dosname::Upper(name) != dosName) return;
        bool better = !found || name == dosName || (host != dosName && name < host);
        if (better) {
            host = name;
            isDir = S_ISDIR(st.st_mode);
            found = true;
        }
    });
    if (found) return true;
    constexpr std::string_view kExe = ".EXE";
    if (dosName.size() > kExe.size() && dosName.ends_with(kExe)) {
        std::string base = dosname::Lower(dosName.substr(0, dosName.size() - kExe.size()));
        struct stat st {};
        if (StatEntry(dirFd, base, st) && IsHostExecutable(st)) {
            host = base;
            isDir = false;
            return true;
        }
    }
    return false;
}

void PackTime(time_t t, DosDirEntry& e) {
    std::tm tm{};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900 < 1980 ? 0 : tm.tm_year + 1900 - 1980;
    e.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    e.date = static_cast<uint16_t>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

}  // namespace

DosError Dos::Resolve(std::string_view path, Located& out, bool wildcards) const {
    constexpr size_t kMaxPath = 127;
    if (path.size() > kMaxPath) return DosError::kPathNotFound;
    if (path.size() >= 2 && path[1] == ':') {
        char drive = dosname::Upper(path.substr(0, 1))[0];
        if (drive != 'C') return DosError::kInvalidDrive;
        path.remove_prefix(2);
    }
    if (!HasDriveC()) return DosError::kInvalidDrive;

    auto isSep = [](char c) { return c == '\\' || c == '/'; };
    std::vector<std::string> comps;
    if (!path.empty() && isSep(path[0])) {
        path.remove_prefix(1);
    } else {
        comps = cwd_;
    }
    if (!path.empty() && isSep(path.back())) path.remove_suffix(1);  // "C:\DIR\"
    while (!path.empty()) {
        size_t sep = 0;
        while (sep < path.size() && !isSep(path[sep])) ++sep;
        std::string_view part = path.substr(0, sep);
        bool last = sep == path.size();
        path.remove_prefix(last ? sep : sep + 1);
        if (part.empty()) return DosError::kPathNotFound;
        if (part == ".") continue;
        if (part == "..") {
            if (comps.empty()) return DosError::kPathNotFound;  // above the root
            comps.pop_back();
            continue;
        }
        std::string name;
        if (!dosname::Normalise(part, name, wildcards && last)) return DosError::kPathNotFound;
        comps.push_back(std::move(name));
    }

    UniqueFd dir(::openat(rootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return DosError::kPathNotFound;
    for (size_t k = 0; k + 1 < comps.size(); ++k) {
        std::string host;
        bool isDir = false;
        if (!FindEntry(dir.get(), comps[k], host, isDir) || !isDir) {
            return DosError::kPathNotFound;
        }
        UniqueFd sub(
            ::openat(dir.get(), host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.valid()) return DosError::kPathNotFound;
        dir = std::move(sub);
    }

    out = Located{};
    out.dir = std::move(dir);
    out.components = std::move(comps);
    if (out.components.empty()) {
        out.type = Located::Type::kDirectory;
        return DosError::kNone;
    }
    out.dosName = out.components.back();
    if (dosname::IsDevice(out.dosName)) {
        out.device = true;
        return DosError::kNone;
    }
    if (out.dosName.find('?') != std::string::npos) return DosError::kNone;
    bool isDir = false;
    if (FindEntry(out.dir.get(), out.dosName, out.hostName, isDir)) {
        out.type = isDir ? Located::Type::kDirectory : Located::Type::kFile;
    }
    return DosError::kNone;
}

DosResult<DosDirEntry> Dos::FindFirst(std::string_view pattern, uint8_t attributes) {
    search_.reset();
    Located loc;
    DosError err = Resolve(pattern, loc, true);
    if (err != DosError::kNone) return {{}, err};
    if (loc.IsRoot() || loc.device) return {{}, DosError::kNoMoreFiles};
    const std::string& pat = loc.dosName;

    // Host names that are valid 8.3 names as they stand, plus executables
    // `name` seen as NAME.EXE; one entry per DOS name.
    // Rank of a host entry for its DOS name: the exact upper-case name, then a
    // name in other case, then an executable's fallback; ties go to byte order.
    std::map<std::string, DosDirEntry> byName;
    std::map<std::string, std::pair<int, std::string>> chosen;
    ForEachEntry(loc.dir.get(), [&](const std::string& host, const struct stat& st) {
        std::string dos;
        bool dir = S_ISDIR(st.st_mode);
        int rank = 0;
        if (!dir && IsHostExecutable(st) && host.find('.') == std::string::npos &&
            host == dosname::Lower(host) && dosname::Normalise(host + ".EXE", dos) &&
            dos == dosname::Upper(host) + ".EXE") {
            rank = 2;  // a host program is listed as the DOS program it stands for
        } else if (dosname::Normalise(host, dos) && dos == dosname::Upper(host)) {
            rank = dos == host ? 0 : 1;
        } else {
            return;
        }
        auto it = chosen.find(dos);
        if (it != chosen.end() && it->second <= std::make_pair(rank, host)) return;
        chosen[dos] = {rank, host};
        DosDirEntry e;
        e.name = dos;
        e.attributes = dir ? kDirectory : kArchive;
        if ((st.st_mode & S_IWUSR) == 0) e.attributes |= kReadOnly;
        e.size = dir ? 0 : static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
        PackTime(st.st_mtime, e);
        byName[dos] = e;
    });
    auto search = std::make_unique<Search>();
    if (loc.components.size() > 1 && (attributes & kDirectory) != 0) {  // not the root
        for (const char* dots : {".", ".."}) {
            if (dosname::Matches(pat, dots)) {
                search->matches.push_back({dots, kDirectory, 0, 0, 0});
            }
        }
    }
    for (auto& [name, e] : byName) {
        if ((e.attributes & kDirectory) != 0 && (attributes & kDirectory) == 0) continue;
        if (dosname::Matches(pat, name)) search->matches.push_back(e);
    }
    search_ = std::move(search);
    return FindNext();
}

DosResult<DosDirEntry> Dos::FindNext() {
    if (!search_ || search_->next >= search_->matches.size()) {
        return {{}, DosError::kNoMoreFiles};
    }
    return {search_->matches[search_->next++], DosError::kNone};
}

}  // namespace platform
