// The runner of the Windows programs' host executables.
#include "platform/host/windows_runner.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/host/desktop_windows.h"
#include "platform/host/runner.h"

namespace platform::host {

namespace {

// Turns a command line into a run of a Windows program's entry on the desktop back end.
// RunWindowsProgram reads the arguments from left to right, settles the drive folder, sets up the
// back end and returns what the entry returns. Help, version and describe end the run as soon as
// they are met, so arguments after them are not looked at and no drive folder is needed.
std::string Usage(const WindowsProgramInfo& info) {
    std::string n = info.exeName;
    return "usage: " + n +
           " [host options] [switch]\n"
           "Runs " +
           info.moduleName +
           " with the command line Windows would give it (\"/s\" runs the saver;\n"
           "anything else is a settings request).\n"
           "  --drive DIR   the folder of drive C:, taken as the Windows directory\n"
           "  --headless    show messages on standard error instead of in a box\n"
           "  --describe    print the module name and description\n"
           "  --version     print the program's name and version\n"
           "  -h, -help, --help  show this text\n"
           "The folder of drive C: is --drive, else this program's folder if it holds\n"
           "EMBER.INI, else ~/.config/emberfall. More in " +
           ReadmePath() + "\n";
}

}  // namespace

int RunWindowsProgram(int argc, char** argv, const WindowsProgramInfo& info) {
    std::string drive;
    std::string cmdLine;
    bool headless = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Tested ahead of the split below, where a single dash would otherwise send the argument
        // on to the program.
        if (!optionsEnded && (arg == "-h" || arg == "-help")) {
            std::fputs(Usage(info).c_str(), stdout);
            return 0;
        }
        if (optionsEnded || arg.substr(0, 2) != "--") {
            // Arguments are joined by one space without quoting, so "a b" and c reach the program
            // as a b c.
            if (!cmdLine.empty()) cmdLine += ' ';
            cmdLine += arg;
        } else if (arg == "--") {
            // The marker itself is dropped; whatever follows goes to the program, even --drive or
            // a second "--".
            optionsEnded = true;
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--describe") {
            std::printf("%s\n%s\n", info.moduleName, info.description);
            DesktopWindows windows(".", true);
            if (std::string source = windows.WindowListSource(); !source.empty())
                std::printf("%s\n", source.c_str());
            return 0;
        } else if (arg == "--version") {
            std::fputs(VersionText(info.exeName).c_str(), stdout);
            return 0;
        } else if (arg == "--help") {
            std::fputs(Usage(info).c_str(), stdout);
            return 0;
        } else if (arg == "--drive" || arg.substr(0, 8) == "--drive=") {
            // "--drive" has 7 characters, so a longer argument is the "=" form with its value from
            // index 8: "--drive=/tmp/c" gives "/tmp/c". Otherwise the next argument is consumed,
            // whatever it looks like, and a missing one becomes empty and is refused below.
            std::string value = arg.size() > 7 ? std::string(arg.substr(8))
                                : i + 1 < argc ? argv[++i]
                                               : "";
            std::error_code ec;
            if (value.empty() || !std::filesystem::is_directory(value, ec)) {
                std::fprintf(stderr, "%s: --drive needs a folder\n", info.exeName);
                return 2;
            }
            drive = value;
        } else {
            std::fprintf(stderr, "%s: unknown option %s (see %s --help)\n", info.exeName, argv[i],
                         info.exeName);
            return 2;
        }
    }
    if (drive.empty()) {
        std::string error;
        drive = DefaultDriveFolder(&error);
        if (drive.empty()) {
            std::fprintf(stderr, "%s: %s\n", info.exeName, error.c_str());
            return 1;
        }
    }
    std::error_code ec;
    // Normalising "/tmp/x/../c/" leaves "/tmp/c/", and the loop then cuts the trailing slash but
    // keeps a lone "/". The comparison with the executable's folder below is by text, so the path
    // must have one spelling.
    drive = std::filesystem::absolute(drive, ec).lexically_normal().string();
    while (drive.size() > 1 && drive.back() == '/') drive.pop_back();
    DesktopWindows windows(drive, headless);
    // Installed, the launcher's drive is ~/.config/emberfall and the saver
    // is beside the launcher.
    if (const std::string self = ExecutableFolder(); self != drive) {
        windows.SetInstalledProgramsFolder(self);
    }
    if (info.programHostOptions)
        windows.SetProgramHostOptions(info.programHostOptions(cmdLine.c_str()));
    // The back end and the command line live in this frame, so the entry may use both only until
    // it returns.
    return info.entry(windows, cmdLine.c_str());
}

}  // namespace platform::host
