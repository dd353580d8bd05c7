// The launcher's run: start, finding the program, the checks and the start.
#include "winsaver/launcher.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/win16/win16.h"

namespace winsaver {

namespace {

using platform::win16::Windows;

constexpr int kValueBuf = 512;       // every INI value read
constexpr int kEntryBuf = 144;       // one entry of a list
constexpr int kCommandLineBuf = 80;  // the command_line value
constexpr int kOptionBuf = 80;       // the option text
constexpr int kDirBuf = 244;         // a directory: 243 characters and the NUL
constexpr int kFileBuf = 16;         // "HERON.EXE"
constexpr int kPathBuf = kDirBuf + kFileBuf;
// The directory, a backslash, the file name (in quotes), the options and
// command_line.
constexpr int kCommandBuf = kDirBuf + kFileBuf + kOptionBuf + kCommandLineBuf + 2;

constexpr char kDisturbNot[] = "disturb_not";
constexpr char kWinSettings[] = "win_settings";

// Copies text into a buffer of n bytes, cut to fit.
void CopyCut(char* out, size_t n, std::string_view text) {
    size_t len = text.size() < n - 1 ? text.size() : n - 1;
    std::memcpy(out, text.data(), len);
    out[len] = '\0';
}

// Calls fn on each non-empty entry of a separated list, each in its own
// buffer of kEntryBuf bytes (cut to fit); stops when fn returns true.
template <class Fn>
bool AnyEntry(const char* list, char separator, Fn fn) {
    std::string_view rest = list;
    while (!rest.empty()) {
        size_t cut = rest.find(separator);
        std::string_view entry = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (entry.empty()) continue;
        char buf[kEntryBuf];
        CopyCut(buf, sizeof buf, entry);
        if (fn(buf)) return true;
    }
    return false;
}

class Launcher {
  public:
    Launcher(Windows& win, const LauncherBuild& build) : win_(win), b_(build) {
        std::snprintf(caption_, sizeof caption_, "%s %s", b_.product, b_.version);
        std::snprintf(programFile_, sizeof programFile_, "%s.EXE", b_.baseName);
    }

    int Start(const char* cmdLine) {
        if (!FindProgram()) {
            char text[64];
            std::snprintf(text, sizeof text, "Cannot find: %s.EXE", b_.baseName);
            win_.MessageBox(0, text, caption_, platform::win16::kMbOk);
            return 1;
        }
        std::snprintf(iniPath_, sizeof iniPath_, "%s\\%s.INI", programDir_, b_.baseName);

        if (IsSaverSwitch(cmdLine)) return RunSaver(b_.runOptions);
        // A run that did not end in order leaves the flag set; a settings
        // request clears it.
        win_.WritePrivateProfileString(kWinSettings, "running", "n", iniPath_);
        if (b_.settingsOptions != nullptr) return RunSaver(b_.settingsOptions);
        char text[160];
        std::snprintf(text, sizeof text,
                      "To make changes to the settings in %s,\n"
                      "press F1 while the program is running.",
                      b_.product);
        win_.MessageBox(0, text, caption_, platform::win16::kMbOk);
        return 1;
    }

  private:
    bool Exists(const char* dir) {
        char path[kPathBuf];
        std::snprintf(path, sizeof path, "%s\\%s", dir, programFile_);
        return win_.FileExists(path);
    }

    bool FindProgram() {
        char dir[kDirBuf];
        uint16_t n = win_.GetWindowsDirectory(dir, sizeof dir);
        if (n > 0 && n < sizeof dir && Exists(dir)) {
            CopyCut(programDir_, sizeof programDir_, dir);
            return true;
        }
        if (Exists(".")) {
            CopyCut(programDir_, sizeof programDir_, ".");
            return true;
        }
        const char* path = win_.GetEnv("PATH");
        if (path == nullptr) return false;
        std::string_view rest = path;
        while (!rest.empty()) {
            size_t cut = rest.find(';');
            std::string_view entry = rest.substr(0, cut);
            rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
            // An entry the buffer cannot hold is skipped: cut, it would name
            // another directory.
            if (entry.empty() || entry.size() >= sizeof dir) continue;
            CopyCut(dir, sizeof dir, entry);
            size_t len = entry.size();
            if (dir[len - 1] != ':' && dir[len - 1] == '\\') dir[len - 1] = '\0';
            if (Exists(dir)) {
                CopyCut(programDir_, sizeof programDir_, dir);
                return true;
            }
        }
        return false;
    }

    int RunSaver(const char* options) {
        char value[kValueBuf];
        if (b_.appCheck) {
            win_.GetPrivateProfileString(kDisturbNot, "app", "", value, sizeof value, iniPath_);
            if (AnyEntry(value, ',', [this](const char* module) {
                    return win_.GetModuleUsage(win_.GetModuleHandle(module)) > 0;
                })) {
                return 0;
            }
        }
        win_.GetPrivateProfileString(kDisturbNot, "win", "", value, sizeof value, iniPath_);
        if (AnyEntry(value, ',',
                     [this](const char* title) { return win_.FindWindow(nullptr, title) != 0; })) {
            return 0;
        }
        win_.GetPrivateProfileString(kWinSettings, "running", "n", value, sizeof value, iniPath_);
        if (value[0] == 'y') {
            // A run that was killed leaves the flag set: it counts only while
            // the saver's program runs.
            if (win_.GetModuleUsage(win_.GetModuleHandle(programFile_)) > 0) return 0;
            win_.WritePrivateProfileString(kWinSettings, "running", "n", iniPath_);
        }

        char commandLine[kCommandLineBuf];
        win_.GetPrivateProfileString(kWinSettings, "command_line", "-S0 -t0 -m1", commandLine,
                                     sizeof commandLine, iniPath_);
        char optionText[kOptionBuf];
        CopyCut(optionText, sizeof optionText, options);
        // The program is named with the directory it was found in, so the copy
        // whose INI file was checked is the one that starts; in quotes when
        // the directory has a blank, so that no shorter part of it is taken
        // for the program.
        const char* quote = std::strchr(programDir_, ' ') != nullptr ? "\"" : "";
        char command[kCommandBuf];
        std::snprintf(command, sizeof command, "%s%s\\%s.%s%s %s %s", quote, programDir_,
                      b_.baseName, b_.extension, quote, optionText, commandLine);
        if (win_.WinExec(command, platform::win16::kSwShowNa) <
            platform::win16::kExecFirstSuccess) {
            char text[320];
            std::snprintf(text, sizeof text,
                          "Could not find %s.%s in your WINDOWS directory.\n"
                          "or in any other directory listed in your system PATH statement.\n\n"
                          "Refer to the %s MANUAL documentation for complete\n"
                          "installation instructions.",
                          b_.baseName, b_.extension, b_.product);
            win_.MessageBox(0, text, caption_,
                            platform::win16::kMbIconExclamation | platform::win16::kMbOk);
        }
        return 1;
    }

    Windows& win_;
    const LauncherBuild& b_;
    char caption_[48];
    char programFile_[kFileBuf];
    char programDir_[kDirBuf] = "";
    char iniPath_[kPathBuf] = "";
};

}  // namespace

bool IsSaverSwitch(const char* cmdLine) {
    const char* p = cmdLine != nullptr ? cmdLine : "";
    if (*p == '/' || *p == '-') ++p;
    return std::toupper(static_cast<unsigned char>(*p)) == 'S';
}

int WinSaverMain(Windows& win, const LauncherBuild& build, const char* cmdLine) {
    Launcher launcher(win, build);
    return launcher.Start(cmdLine);
}

}  // namespace winsaver
