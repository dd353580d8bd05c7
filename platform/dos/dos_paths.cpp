// DOS path names on drive C:: 8.3 name rules, the walk of a path component by
// component with a case-insensitive match of each stored entry, and directory
// search. The drive lists only files and directories and opens a directory only
// below another, so no path reaches outside it. This file knows nothing of
// handles or of the register interface.
#include <algorithm>
#include <map>

#include "platform/dos/dos_internal.h"

namespace platform {

DosError FromDrive(DriveError err, DosError notFound) {
    switch (err) {
        case DriveError::kNone:
            return DosError::kNone;
        case DriveError::kNotFound:
            return notFound;
        case DriveError::kNotDirectory:
            return DosError::kPathNotFound;
        case DriveError::kTooManyOpen:
            return DosError::kTooManyOpenFiles;
        case DriveError::kExists:
        case DriveError::kDenied:
            break;
    }
    return DosError::kAccessDenied;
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

// Finds the entry whose name is dosName without regard to case. An exact
// upper-case match wins, then the first in byte order, so the choice is stable.
// NAME.EXE falls back to the host program `name`.
std::optional<DriveEntry> FindEntry(DriveDir& dir, const std::string& dosName) {
    std::optional<DriveEntry> found;
    for (DriveEntry& e : dir.List()) {
        if (dosname::Upper(e.name) != dosName) continue;
        bool better =
            !found || e.name == dosName || (found->name != dosName && e.name < found->name);
        if (better) found = std::move(e);
    }
    if (found) return found;
    constexpr std::string_view kExe = ".EXE";
    if (dosName.size() > kExe.size() && dosName.ends_with(kExe)) {
        std::string base = dosname::Lower(dosName.substr(0, dosName.size() - kExe.size()));
        std::optional<DriveEntry> e = dir.Find(base);
        if (e && !e->directory && e->executable) return e;
    }
    return std::nullopt;
}

void PackTime(const DriveTime& t, DosDirEntry& e) {
    int year = t.year < 1980 ? 0 : t.year - 1980;
    e.time = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
    e.date = static_cast<uint16_t>((year << 9) | (t.month << 5) | t.day);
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
        comps = CurrentProcess().cwd;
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

    std::unique_ptr<DriveDir> dir = drive_->Root();
    if (!dir) return DosError::kPathNotFound;
    for (size_t k = 0; k + 1 < comps.size(); ++k) {
        std::optional<DriveEntry> e = FindEntry(*dir, comps[k]);
        if (!e || !e->directory) return DosError::kPathNotFound;
        auto sub = dir->OpenDir(e->name);
        if (!sub.ok()) return DosError::kPathNotFound;
        dir = std::move(sub.value);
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
    if (std::optional<DriveEntry> e = FindEntry(*out.dir, out.dosName)) {
        out.hostName = e->name;
        out.readOnly = e->readOnly;
        out.type = e->directory ? Located::Type::kDirectory : Located::Type::kFile;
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
    for (const DriveEntry& st : loc.dir->List()) {
        const std::string& host = st.name;
        std::string dos;
        bool dir = st.directory;
        int rank = 0;
        if (!dir && st.executable && host.find('.') == std::string::npos &&
            host == dosname::Lower(host) && dosname::Normalise(host + ".EXE", dos) &&
            dos == dosname::Upper(host) + ".EXE") {
            rank = 2;  // a host program is listed as the DOS program it stands for
        } else if (dosname::Normalise(host, dos) && dos == dosname::Upper(host)) {
            rank = dos == host ? 0 : 1;
        } else {
            continue;
        }
        auto it = chosen.find(dos);
        if (it != chosen.end() && it->second <= std::make_pair(rank, host)) continue;
        chosen[dos] = {rank, host};
        DosDirEntry e;
        e.name = dos;
        e.attributes = dir ? kDirectory : kArchive;
        if (st.readOnly) e.attributes |= kReadOnly;
        e.size = static_cast<uint32_t>(std::min<uint64_t>(st.size, 0xFFFFFFFF));
        PackTime(st.changed, e);
        byName[dos] = e;
    }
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
