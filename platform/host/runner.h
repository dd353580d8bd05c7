// The program runner: what every host executable's main calls. It maps the
// folder of the executable (or the one --drive names) to drive C:, takes the host options off the
// command line, builds the DOS argument vector, chooses and sets up a host, runs the program on a
// fresh Machine and turns its end into the process exit code. It knows no program's logic and no
// window system: the window host comes in as a factory from the executable's link.
//
// Host options start with "--" and are recognised anywhere on the command line,
// as are a screen locker's -window-id ID and -root (also spelt with "--"); a
// lone "--" ends them and passes everything after it to the program unchanged.
// Exit codes besides the program's own: 2 for a bad command line or script
// (nothing runs), 1 for a host failure (no display, a snapshot not written), 3
// when --timeout stopped the run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class Host;
class Machine;
}  // namespace platform

namespace platform::host {

struct ProgramInfo {
    const char* dosName;  // upper case, no extension: "VGADEMO"
    int (*entry)(platform::Machine&, int, char**);
    const char* title = nullptr;  // the window's title; nullptr: the lower-case dosName
    const char* extension = ".EXE";
    // The most memory exec gives it beyond its image, in paragraphs, as an
    // executable's header says; FFFFh: the largest block there is, as DOS does.
    uint16_t maxParagraphs = 0xFFFF;
    // Whether --set may give KEY the text VALUE for a run: empty when it may,
    // else why not. nullptr: the program takes no --set.
    std::string (*checkSetting)(std::string_view key, std::string_view value) = nullptr;
    // The program's own options for --help, a line each, indented as the host
    // options are; nullptr: none.
    const char* optionsHelp = nullptr;
    // How its file names it and the data exec loads from the file (DosProgram's
    // fields of the same names). A program without a signature is named by a
    // program file, which a session puts on drive C: when there is none.
    std::string signature = {};
    uint32_t signatureOffset = 0;
    uint32_t dataOffset = 0;
    uint16_t dataSize = 0;
};

// How the window host puts pictures on the screen: into the window's own pixels
// (surface), through the accelerated renderer (gpu), or gpu only where it is a
// hardware one (auto).
enum class Renderer { kAuto, kSurface, kGpu };

// The largest whole-number scale a picture is shown at (--scale 1 .. 8).
inline constexpr int kMaxScale = 8;

struct HostOptions {
    bool headless = false;
    bool realTime = false;
    bool fullscreen = false;
    bool help = false;         // --help, -help, -h
    bool version = false;      // --version
    bool mouse = true;         // false: no mouse driver (--no-mouse)
    bool fps = false;          // print frames shown and CPU time a frame (--fps)
    bool aspect = false;       // the picture at 4:3, letterboxed (--aspect)
    bool virtualTime = false;  // a window host on the virtual clock (--virtual-time)
    uint32_t emsKb = 0;        // --ems: expanded memory; 0 none
    uint32_t xmsKb = 0;        // --xms: extended memory; 0 none
    int scale = 2;             // 1 .. kMaxScale
    bool scaleGiven = false;   // --scale was on the command line
    // A Wayland compositor's overlay over every output, as a screen saver
    // (--overlay); the Wayland host.
    bool overlay = false;
    // A window another program hands over (a screen locker's): -window-id ID,
    // or -root for $XSCREENSAVER_WINDOW, else the root window. Either one is
    // module mode: the picture fills that window at 4:3, with no keyboard or
    // mouse of its own.
    std::optional<uint64_t> windowId;
    std::string windowIdText;  // the id as the command line spelt it, for messages
    bool rootWindow = false;
    Renderer renderer = Renderer::kAuto;
    std::string script;            // input script file
    std::string snapshot;          // picture written when the program ends
    std::string drive;             // host folder for drive C:; empty: the default
    std::vector<int> serialPorts;  // COM numbers 1 .. 4 to add
    std::vector<std::pair<std::string, std::string>> settings;  // --set KEY=VALUE, in order
    std::optional<uint64_t> timeoutMs;     // machine time after which the run stops
    std::vector<std::string> programArgs;  // what the DOS program gets, in order

    bool moduleMode() const { return windowId.has_value() || rootWindow; }
};

struct ParsedOptions {
    HostOptions options;
    std::string error;  // "unknown option --foo", empty when the line was good
};

// Parses a host command line (argv[0] is skipped).
ParsedOptions ParseHostOptions(int argc, const char* const* argv);

// The DOS argument vector: argv[0] "C:\NAME.EXE", then the program's arguments.
std::vector<std::string> BuildDosArgs(std::string_view dosName,
                                      const std::vector<std::string>& programArgs);

// The command tail that carries the arguments to the program: each after a
// blank, in double quotes when it holds a blank or is empty. Nothing when it is
// longer than DOS's 126 characters.
std::optional<std::string> BuildCommandTail(const std::vector<std::string>& programArgs);

// The host folder behind drive C: when --drive names none. A folder that holds
// an EMBER.INI (any case) has been made a drive on purpose, by a run with
// --drive or by the build, so the executable's own folder is drive C: when it
// holds one; otherwise $XDG_CONFIG_HOME/emberfall (an absolute one), else
// $HOME/.config/emberfall, made when missing. An installed program therefore
// never writes beside itself. Empty, with *error set, when no folder can be had.
std::string DriveFolderFor(const std::string& exeFolder, const char* xdgConfigHome,
                           const char* home, std::string* error);
// DriveFolderFor the running executable and the process's environment.
std::string DefaultDriveFolder(std::string* error);
// The folder of the running executable.
std::string ExecutableFolder();

// The host options' part of --help for the executable `name`.
std::string HostUsage(std::string_view name);
// The whole --help text: HostUsage, the program's own options, and where the
// README is.
std::string HelpText(std::string_view name, const char* programOptions);
// The --version line: "ember (Emberfall) 1.2.0".
std::string VersionText(std::string_view name);
// Where the README of an installation is: beside the executable's prefix
// (PREFIX/share/doc/emberfall/README.md) when it is there, else the package's.
std::string ReadmePath();

class ScriptPlayer;

// What a host is built from. The runner owns the player; a host calls its Play
// from Service.
struct HostSetup {
    const HostOptions& options;
    std::string programName;  // lower case, for messages
    std::string windowTitle;
    ScriptPlayer& player;
};

// Builds the window host for a machine, or returns nothing and sets *error.
using WindowHostFactory = std::unique_ptr<platform::Host> (*)(platform::Machine& m, HostSetup setup,
                                                              std::string* error);

// Runs a program with the given window host factory (nullptr: only --headless
// runs). The program is registered with DOS and started by exec, as a child of
// the primary shell's process, with its arguments in the command tail.
int RunProgramWith(int argc, char** argv, const ProgramInfo& info, WindowHostFactory window);

// Runs a DOS session: the shell started as RunProgramWith starts a program,
// with the other programs registered beside it (the program files of the
// shell and of those without a signature put on drive C: where missing), in the terminal (the
// window host while a program is in a graphics mode) or --headless with its console output on
// standard output. Messages name the executable by argv[0].
int RunSession(int argc, char** argv, const ProgramInfo& shell,
               const std::vector<ProgramInfo>& programs, WindowHostFactory window);

// Runs a program with the SDL window host; defined in the host_sdl library.
int RunProgram(int argc, char** argv, const ProgramInfo& info);

}  // namespace platform::host
