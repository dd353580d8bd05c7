// winsaver, the launcher that a screen-saver mechanism runs in place of a
// saver: it finds the DOS saver program (the Windows directory, the current
// directory, then each PATH entry), and on the saver switch ("S", "/s", "-S")
// starts it with WinExec unless a program or window listed in the saver's INI
// file is there or the saver already runs (its running flag set and its
// program a running module: a flag that a killed run left is cleared); on any
// other switch it clears the saver's running flag and shows the settings
// message or starts the saver in its settings mode. It draws nothing and keeps no state between runs. It
// knows only the Windows calls (platform/win16/win16.h), not which back end
// answers them, and reads the INI file only through the profile calls.
//
// Buffers are fixed, as the calls fill them: 512 bytes for every INI value,
// 144 for a list entry, 80 for command_line and for the option text, 244 for a
// directory. Longer values are cut to fit, except that a PATH entry of more
// than 243 characters is skipped: cut, it would name another directory.
#pragma once

#include <cstdint>

namespace platform::win16 {
class Windows;
}

namespace winsaver {

// What tells the four builds apart.
struct LauncherBuild {
    const char* moduleName;   // "Emberfall"
    const char* description;  // "SCRNSAVE :Emberfall": how a saver list recognises it
    const char* product;      // "Emberfall"
    const char* version;      // "1.2"
    const char* baseName;     // "EMBER"
    const char* extension;    // "EXE"
    const char* runOptions;   // the saver's options for a run
    // The saver's options for a settings request; nullptr: show the settings
    // message instead.
    const char* settingsOptions;
    bool appCheck;        // refuse to start while a program of the app list runs
    uint16_t localHeap;   // bytes
    const char* exeName;  // the host executable: "winsaver-emberfall"
};

inline constexpr LauncherBuild kEmberfall{"Emberfall",
                                          "SCRNSAVE :Emberfall",
                                          "Emberfall",
                                          "1.2",
                                          "EMBER",
                                          "EXE",
                                          "-t0 -m1 -p0 -s0",
                                          "-t0 -m0 -p0 -s1",
                                          true,
                                          5120,
                                          "winsaver-emberfall"};
inline constexpr LauncherBuild kEmberfallNoApps{"Emberfall",
                                                "SCRNSAVE :Emberfall",
                                                "Emberfall",
                                                "1.2",
                                                "EMBER",
                                                "EXE",
                                                "-t0 -m1 -p0 -s0",
                                                "-t0 -m0 -p0 -s1",
                                                false,
                                                5120,
                                                "winsaver-emberfall-noapps"};
inline constexpr LauncherBuild kDuskHeron{"DuskHeron",
                                          "SCRNSAVE :Dusk Heron",
                                          "Dusk Heron",
                                          "3.4",
                                          "HERON",
                                          "EXE",
                                          "-t0 -m1 -p0 -s",
                                          nullptr,
                                          true,
                                          4096,
                                          "winsaver-duskheron"};
inline constexpr LauncherBuild kDuskHeronNoApps{"DuskHeron",
                                                "SCRNSAVE :Dusk Heron",
                                                "Dusk Heron",
                                                "3.4",
                                                "HERON",
                                                "EXE",
                                                "-t0 -m1 -p0 -s",
                                                nullptr,
                                                false,
                                                4096,
                                                "winsaver-duskheron-noapps"};

// Whether a command line asks for the saver: its first character, or the
// second after "/" or "-", is S in either case.
bool IsSaverSwitch(const char* cmdLine);

// One run of the launcher with the command line Windows gives it (without the
// program name). Returns 0 when a check stopped the start, else 1.
int WinSaverMain(platform::win16::Windows& win, const LauncherBuild& build, const char* cmdLine);

}  // namespace winsaver
