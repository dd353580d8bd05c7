// What the main of a Windows program's host executable calls: it takes the
// host options off the command line, joins the rest into the command line
// Windows would give the program, and runs the program's entry on the desktop
// back end of the Windows calls, whose Windows directory is the launcher's
// drive C: folder (--drive, else the runner's default folder). Knows no
// program's logic.
//
// Host options: --drive DIR, --headless (message boxes on standard error),
// --describe (print the module name and description, on a Wayland session
// also which windows the program sees, and end), --help; a lone
// "--" passes the rest to the program. Exit codes besides the program's own: 2
// for a bad command line, 1 when no drive folder can be had.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::win16 {
class Windows;
}

namespace platform::host {

struct WindowsProgramInfo {
    const char* exeName;      // for messages: "winsaver-emberfall"
    const char* moduleName;   // "Emberfall"
    const char* description;  // "SCRNSAVE :Emberfall"
    std::function<int(win16::Windows&, const char* cmdLine)> entry;
    // The host options of the programs it starts, for that command line; none
    // when empty.
    std::function<std::vector<std::string>(const char* cmdLine)> programHostOptions = nullptr;
};

int RunWindowsProgram(int argc, char** argv, const WindowsProgramInfo& info);

}  // namespace platform::host
