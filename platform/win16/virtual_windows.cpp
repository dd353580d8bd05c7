// The Windows calls on the virtual PC.
#include "platform/win16/virtual_windows.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/core/memory.h"
#include "platform/dos/dos.h"
#include "platform/win16/profile.h"

namespace platform::win16 {

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // characters above 7Fh have where char is signed.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    return Upper(a) == Upper(b);
}

// The last component of a DOS path.
std::string_view BaseName(std::string_view path) {
    // The colon counts as a separator too, so "C:\WINDOWS\NOTEPAD.EXE" and "C:NOTEPAD.EXE" both
    // give "NOTEPAD.EXE". The result is a view into path and must not outlive it.
    size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool HasDirectory(std::string_view path) {
    return path.find_first_of("\\:") != std::string_view::npos;
}

// An empty file gives an empty string, while a failed open or read gives nullopt. Text read before
// a failure is dropped, so a caller does not get half a file.
std::optional<std::string> ReadDosFile(Dos& dos, const std::string& path) {
    auto h = dos.Open(path, Dos::Access::kRead);
    if (!h.ok()) return std::nullopt;
    std::string text;
    char block[4096];
    for (;;) {
        auto n = dos.Read(h.value, block, sizeof block);
        if (!n.ok()) {
            dos.Close(h.value);
            return std::nullopt;
        }
        if (n.value == 0) break;
        text.append(block, n.value);
    }
    dos.Close(h.value);
    return text;
}

bool WriteDosFile(Dos& dos, const std::string& path, std::string_view text) {
    auto h = dos.Create(path);
    if (!h.ok()) return false;
    bool ok = true;
    while (ok && !text.empty()) {
        // DOS counts bytes in 16 bits, so the text goes out in pieces of at most 8000h: 70000
        // bytes become 32768, 32768 and 4464.
        uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(text.size(), 0x8000));
        auto n = dos.Write(h.value, text.data(), chunk);
        // A short count without an error is a failure as well; DOS reports a full disk that way.
        ok = n.ok() && n.value == chunk;
        text.remove_prefix(chunk);
    }
    // Close stands first in the test so that the handle is released even after a failed write.
    return dos.Close(h.value) == DosError::kNone && ok;
}

}  // namespace

VirtualWindows::VirtualWindows(Memory& memory, Dos& dos, std::string windowsDir)
    : mem_(memory), dos_(dos), windowsDir_(std::move(windowsDir)) {}

Handle VirtualWindows::AddModule(std::string name, std::string fileName, int usage) {
    // Modules, windows and WinExec results draw from this one counter. It starts at 0100h, above
    // the WinExec error codes.
    Handle h = nextHandle_++;
    modules_.push_back({h, Upper(name), Upper(fileName), usage});
    return h;
}

void VirtualWindows::RemoveModule(Handle module) {
    std::erase_if(modules_, [module](const Module& x) { return x.handle == module; });
}

Handle VirtualWindows::AddWindow(std::string className, std::string title, bool visible) {
    Handle h = nextHandle_++;
    windows_.push_back({h, std::move(className), std::move(title), visible});
    return h;
}

void VirtualWindows::RemoveWindow(Handle window) {
    std::erase_if(windows_, [window](const Window& x) { return x.handle == window; });
    // Clears the active window along with its entry, so that ActiveWindow does not go on naming a
    // removed window.
    if (active_ == window) active_ = 0;
}

uint16_t VirtualWindows::GetWindowsDirectory(char* buf, uint16_t size) {
    // The two results count differently: "C:\WINDOWS" has 10 characters, so a size of 10 returns
    // 11 and a size of 11 copies the text and returns 10.
    if (windowsDir_.size() + 1 > size) return static_cast<uint16_t>(windowsDir_.size() + 1);
    return static_cast<uint16_t>(CopyCut(windowsDir_, buf, size));
}

std::string VirtualWindows::ProfilePath(const char* file) const {
    std::string f = file != nullptr ? file : "";
    // "WIN.INI" becomes "C:\WINDOWS\WIN.INI", while a name with a backslash or colon goes to DOS
    // unchanged.
    return HasDirectory(f) ? f : windowsDir_ + "\\" + f;
}

int VirtualWindows::GetPrivateProfileString(const char* app, const char* key, const char* def,
                                            char* buf, int size, const char* file) {
    std::optional<std::string> ini = ReadDosFile(dos_, ProfilePath(file));
    // A null ini makes ProfileGet fall back to def, so a missing file needs no case of its own.
    return ProfileGet(ini ? &*ini : nullptr, app, key, def, buf, size);
}

bool VirtualWindows::WritePrivateProfileString(const char* app, const char* key, const char* value,
                                               const char* file) {
    const std::string path = ProfilePath(file);
    std::string ini = ReadDosFile(dos_, path).value_or("");
    return WriteDosFile(dos_, path, ProfileSet(ini, app, key, value != nullptr ? value : ""));
}

std::string VirtualWindows::FullPath(const std::string& path) const {
    std::string p = path;
    if (p.size() >= 2 && p[1] == ':') return Upper(p);
    if (!p.empty() && p[0] == '\\') return "C:" + Upper(p);
    while (p.rfind(".\\", 0) == 0) p.erase(0, 2);
    // With the current directory "GAMES", ".\run.exe" becomes "C:\GAMES\RUN.EXE". In the root cwd
    // is empty and adds no second backslash.
    std::string cwd = dos_.CurrentDir();
    return "C:\\" + (cwd.empty() ? "" : cwd + "\\") + Upper(p);
}

uint16_t VirtualWindows::Search(const std::string& program, std::string* found) {
    auto isFile = [this](const std::string& path, DosError* err) {
        auto a = dos_.GetAttributes(path);
        *err = a.error;
        return a.ok() && (a.value & Dos::kDirectory) == 0;
    };
    DosError err = DosError::kNone;
    if (HasDirectory(program)) {
        if (!isFile(program, &err)) {
            // A directory of that name also ends here. Its attributes were read without an error,
            // so it is reported as file not found.
            return err == DosError::kPathNotFound ? kExecPathNotFound : kExecFileNotFound;
        }
        *found = FullPath(program);
        return kExecFirstSuccess;
    }
    std::vector<std::string> places{"", windowsDir_, windowsDir_ + "\\SYSTEM"};
    // path points into env_, which the next successful GetEnv overwrites, so the entries are
    // copied into places before anything else runs.
    if (const char* path = GetEnv("PATH"); path != nullptr) {
        std::string_view rest = path;
        while (!rest.empty()) {
            size_t semi = rest.find(';');
            std::string entry(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
            // Empty entries are dropped: "C:\DOS;;D:" adds "C:\DOS" and "D:".
            if (!entry.empty()) places.push_back(entry);
        }
    }
    for (std::string dir : places) {
        // An empty dir stays empty and so means the current directory; "D:" gets no backslash,
        // which would turn it into the root of the drive.
        if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
        if (isFile(dir + program, &err)) {
            *found = FullPath(dir + program);
            return kExecFirstSuccess;
        }
    }
    return kExecFileNotFound;
}

uint16_t VirtualWindows::WinExec(const char* cmdLine, uint16_t /*show*/) {
    std::string_view cmd = cmdLine != nullptr ? cmdLine : "";
    while (!cmd.empty() && cmd.front() == ' ') cmd.remove_prefix(1);
    size_t blank = cmd.find(' ');
    std::string program(cmd.substr(0, blank));
    // The tail keeps its leading blank: "edit a.txt" splits into "edit" and " a.txt".
    std::string tail(blank == std::string_view::npos ? std::string_view{} : cmd.substr(blank));
    if (program.empty()) return kExecFileNotFound;
    // Only the last component is tested, so the dot in "C:\V1.0\GAME" does not keep ".EXE" from
    // being added.
    if (BaseName(program).find('.') == std::string_view::npos) program += ".EXE";

    std::string path;
    if (uint16_t r = Search(program, &path); r < kExecFirstSuccess) return r;
    std::string_view name = BaseName(path);
    // Entered before Exec so that GetModuleHandle finds the program while it runs, and removed
    // before the result is looked at so that a failed start leaves no entry behind.
    Handle module = AddModule(std::string(name.substr(0, name.find('.'))), path);
    ExecParams params;
    params.tail = tail;
    DosError err = dos_.Exec(path, params);
    RemoveModule(module);
    switch (err) {
        case DosError::kNone:
            break;
        case DosError::kInsufficientMemory:
        case DosError::kBadEnvironment:
            return kExecInsufficientMemory;
        case DosError::kPathNotFound:
            return kExecPathNotFound;
        case DosError::kBadFormat:
            return kExecInvalidFormat;
        default:
            return kExecFileNotFound;
    }
    // Only the low byte of the return code is kept: 0103h is recorded as 3.
    started_.push_back({path, tail, dos_.ReturnCode() & 0xFF});
    // This is a new handle, not the one the module had; GetModuleUsage gives 0 for it.
    return nextHandle_++;
}

Handle VirtualWindows::GetModuleHandle(const char* name) {
    if (name == nullptr) return 0;
    std::string_view n = name;
    const bool byFile = n.find('.') != std::string_view::npos;
    for (const Module& mod : modules_) {
        // With a dot in the name directories are ignored on both sides, so "notepad.exe" matches
        // "C:\WINDOWS\NOTEPAD.EXE". The first match in loading order wins.
        if (byFile ? SameText(BaseName(mod.fileName), BaseName(n)) : SameText(mod.name, n)) {
            return mod.handle;
        }
    }
    return 0;
}

int VirtualWindows::GetModuleUsage(Handle module) {
    for (const Module& mod : modules_) {
        if (mod.handle == module) return mod.usage;
    }
    return 0;
}

// Windows are tried in the order they were added, without a look at visible. With both arguments
// null the first window is returned.
Handle VirtualWindows::FindWindow(const char* className, const char* title) {
    for (const Window& w : windows_) {
        if (className != nullptr && !SameText(w.className, className)) continue;
        if (title != nullptr && !SameText(w.title, title)) continue;
        return w.handle;
    }
    return 0;
}

int VirtualWindows::MessageBox(Handle /*owner*/, const char* text, const char* caption,
                               uint16_t style) {
    // The box is only recorded. The call returns at once with OK, whatever buttons style asks for.
    messages_.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", style});
    return kIdOk;
}

bool VirtualWindows::FileExists(const char* path) {
    // Directories count as existing here, unlike in Search.
    return path != nullptr && dos_.GetAttributes(path).ok();
}

const char* VirtualWindows::GetEnv(const char* name) {
    // The environment segment is read from the current PSP on each call, so the answer follows the
    // DOS process that is running.
    const uint16_t env = mem_.Read16(dos_.CurrentPsp(), psp::kEnvironment);
    if (env == 0 || name == nullptr) return nullptr;
    // The "=" keeps "PATH" from matching "PATHS=...". The comparison is case-sensitive.
    const std::string prefix = std::string(name) + "=";
    for (const std::string& s : dos_.EnvironmentStrings(env)) {
        if (s.rfind(prefix, 0) == 0) {
            env_ = s.substr(prefix.size());
            return env_.c_str();
        }
    }
    return nullptr;
}

}  // namespace platform::win16
