// Host command line, DOS argument vector and the run of one program.
#include "platform/host/runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/host/fps_meter.h"
#include "platform/host/headless_host.h"
#include "platform/host/host_folder_drive.h"
#include "platform/host/png_writer.h"
#include "platform/host/terminal_host.h"
#include "platform/machine.h"

namespace platform::host {

namespace {

// Turns a command line into options, builds the machine and a host from them, runs one DOS program
// and returns an exit code. ParseHostOptions looks each option up in kOptions and hands it to
// Apply; what is not a host option is gathered for the program. RunProgramWith and RunSession wrap
// their program in a RunPlan and both go through Run, which checks all input first, then picks the
// drive folder, creates machine and host, and executes. The machine holds plain pointers to host
// and console, so Run detaches both before they are destroyed.
enum class Value { kNone, kRequired };

struct OptionSpec {
    std::string_view name;
    Value value;
};

// The parser accepts exactly these names. A name added here needs a branch in Apply too: one that
// matches no branch there is accepted and does nothing.
constexpr OptionSpec kOptions[] = {
    {"--headless", Value::kNone},      {"--real-time", Value::kNone},
    {"--fullscreen", Value::kNone},    {"--help", Value::kNone},
    {"--no-mouse", Value::kNone},      {"--script", Value::kRequired},
    {"--snapshot", Value::kRequired},  {"--scale", Value::kRequired},
    {"--serial", Value::kRequired},    {"--timeout", Value::kRequired},
    {"--renderer", Value::kRequired},  {"--drive", Value::kRequired},
    {"--ems", Value::kRequired},       {"--xms", Value::kRequired},
    {"--fps", Value::kNone},           {"--set", Value::kRequired},
    {"--aspect", Value::kNone},        {"--virtual-time", Value::kNone},
    {"--window-id", Value::kRequired}, {"--root", Value::kNone},
    {"--version", Value::kNone},       {"--overlay", Value::kNone},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

constexpr uint64_t kMaxEmsKb = 32768;  // 2048 pages of 16 KB
constexpr uint64_t kMaxXmsKb = 65535;  // what the driver's 16-bit sizes reach

// A screen locker's options, spelt with one dash as well as with two.
bool IsLockerOption(std::string_view arg) {
    // Only the whole argument matches: -window-id=5 is not taken for a host option and goes to the
    // program.
    return arg == "-window-id" || arg == "-root";
}

// An X11 window id: decimal or 0x hex, not 0.
bool ParseWindowId(std::string_view text, uint64_t* out) {
    int base = 10;
    // from_chars does not take a 0x prefix itself, so it is cut off here: 0x1A is read as 1A in
    // base 16, 26. A bare 0x is left as it is and fails below, as decimal reading stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
    return ec == std::errc() && ptr == text.data() + text.size() && *out != 0 &&
           *out <= 0xFFFFFFFFu;
}

// The number must fill the whole text: 12a, a sign, a leading space and a value beyond 64 bits all
// fail. Callers check their own range afterwards, before they narrow the result.
bool ParseWhole(std::string_view text, uint64_t* out) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Applies one option with its value; returns an error text.
std::string Apply(HostOptions& o, std::string_view name, std::string_view value) {
    uint64_t n = 0;
    if (name == "--headless") {
        o.headless = true;
    } else if (name == "--real-time") {
        o.realTime = true;
    } else if (name == "--fullscreen") {
        o.fullscreen = true;
    } else if (name == "--help") {
        o.help = true;
    } else if (name == "--version") {
        o.version = true;
    } else if (name == "--no-mouse") {
        o.mouse = false;
    } else if (name == "--fps") {
        o.fps = true;
    } else if (name == "--aspect") {
        o.aspect = true;
    } else if (name == "--virtual-time") {
        o.virtualTime = true;
    } else if (name == "--root") {
        o.rootWindow = true;
    } else if (name == "--overlay") {
        o.overlay = true;
    } else if (name == "--window-id") {
        if (!ParseWindowId(value, &n)) return "-window-id needs a window id (decimal or 0x hex)";
        o.windowId = n;
        o.windowIdText = std::string(value);
    } else if (name == "--set") {
        // Splits at the first equals sign, so A=B=C sets A to B=C. An empty value is allowed, an
        // empty key is not.
        const size_t eq = value.find('=');
        if (eq == std::string_view::npos || eq == 0) return "--set needs KEY=VALUE";
        o.settings.emplace_back(std::string(value.substr(0, eq)),
                                std::string(value.substr(eq + 1)));
    } else if (name == "--script") {
        if (value.empty()) return "--script needs a file name";
        o.script = std::string(value);
    } else if (name == "--snapshot") {
        if (value.empty()) return "--snapshot needs a file name";
        o.snapshot = std::string(value);
    } else if (name == "--scale") {
        if (!ParseWhole(value, &n) || n < 1 || n > kMaxScale) {
            return "--scale needs a whole number from 1 to 8";
        }
        o.scale = static_cast<int>(n);
        // Tells a scale that was asked for from the default one.
        o.scaleGiven = true;
    } else if (name == "--serial") {
        if (!ParseWhole(value, &n) || n < 1 || n > 4)
            return "--serial needs a port number from 1 to 4";
        // Kept as the COM number, from 1; Run turns it into an index and merges repeats.
        o.serialPorts.push_back(static_cast<int>(n));
    } else if (name == "--ems") {
        if (!ParseWhole(value, &n) || n < 16 || n > kMaxEmsKb) {
            return "--ems needs a size in KB from 16 to " + std::to_string(kMaxEmsKb);
        }
        o.emsKb = static_cast<uint32_t>(n);
    } else if (name == "--xms") {
        if (!ParseWhole(value, &n) || n < 1 || n > kMaxXmsKb) {
            return "--xms needs a size in KB from 1 to " + std::to_string(kMaxXmsKb);
        }
        o.xmsKb = static_cast<uint32_t>(n);
    } else if (name == "--drive") {
        if (value.empty()) return "--drive needs a folder";
        std::error_code ec;
        // With an error code, a path that is missing or cannot be looked at counts as no folder
        // instead of throwing.
        if (!std::filesystem::is_directory(std::string(value), ec)) {
            return "--drive " + std::string(value) + " is not a folder";
        }
        o.drive = std::string(value);
    } else if (name == "--renderer") {
        if (value == "auto") {
            o.renderer = Renderer::kAuto;
        } else if (value == "surface") {
            o.renderer = Renderer::kSurface;
        } else if (value == "gpu") {
            o.renderer = Renderer::kGpu;
        } else {
            return "--renderer needs auto, surface or gpu";
        }
    } else if (name == "--timeout") {
        if (!ParseWhole(value, &n) || n < 1) {
            return "--timeout needs a whole number of milliseconds";
        }
        o.timeoutMs = n;
    }
    // Empty text means the option was accepted.
    return {};
}

// The DOS program's console output on the host's standard output, its CR LF
// line ends as the host's LF.
class StdoutConsole : public ConsoleSink {
  public:
    void Write(std::string_view text) override {
        for (char c : text) {
            // A CR is held back until the next character shows whether it belongs to a line end: A
            // CR LF B comes out as A LF B, while CR followed by B writes both.
            if (pendingCr_ && c != '\n') std::fputc('\r', stdout);
            pendingCr_ = c == '\r';
            if (!pendingCr_) std::fputc(c, stdout);
        }
        // Flushed at each write so that output shows at once even when stdout is a pipe or a file.
        std::fflush(stdout);
    }

  private:
    // Kept between calls, so a CR ending one write and an LF starting the next still make one line
    // end.
    bool pendingCr_ = false;
};

}  // namespace

std::string ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link the current folder stands in for the program's.
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

namespace {

// Whether `folder` holds a plain file named EMBER.INI in any case.
bool HoldsSettingsFile(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (Lower(entry.path().filename().string()) == "ember.ini" && entry.is_regular_file(ec)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string DriveFolderFor(const std::string& exeFolder, const char* xdgConfigHome,
                           const char* home, std::string* error) {
    // A settings file beside the program wins over the user's configuration folder, and then
    // nothing is created.
    if (HoldsSettingsFile(exeFolder)) return exeFolder;
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME counts as unset, and HOME is tried instead.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        config = xdgConfigHome;
    } else if (home != nullptr && home[0] != '\0') {
        config = std::filesystem::path(home) / ".config";
    } else {
        *error = "no folder for drive C: (neither XDG_CONFIG_HOME nor HOME is set; use --drive)";
        return {};
    }
    std::filesystem::path dir = config / "emberfall";
    std::error_code ec;
    // The outcome is not read from ec but from the test that follows, which also covers a folder
    // that was there before and one that cannot be written.
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0) {
        *error = "cannot use " + dir.string() + " for drive C:";
        return {};
    }
    return dir.string();
}

std::string DefaultDriveFolder(std::string* error) {
    // getenv gives null for an unset variable; DriveFolderFor tests both pointers before using
    // them.
    return DriveFolderFor(ExecutableFolder(), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                          error);
}

// Goes through the arguments once, from argv[1], and stops at the first error, leaving the options
// read so far in the result. Callers must look at error before they use the options.
ParsedOptions ParseHostOptions(int argc, const char* const* argv) {
    ParsedOptions parsed;
    HostOptions& o = parsed.options;
    bool hostOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Declared outside the branch below because arg, and then name and value, may point into
        // it until the end of this round.
        std::string twoDashes;
        // Parsing goes on after a help request, so a bad option later on the line is still
        // reported.
        if (!hostOptionsEnded && (arg == "-h" || arg == "-help")) {
            o.help = true;
            continue;
        }
        if (!hostOptionsEnded && IsLockerOption(arg)) {
            // From here on -root is handled as --root, so the table and Apply need just one
            // spelling.
            twoDashes = "-" + std::string(arg);
            arg = twoDashes;
        }
        // Arguments with one dash or none belong to the program, wherever they stand. A lone --
        // passes this test and is dealt with next.
        if (hostOptionsEnded || arg.substr(0, 2) != "--") {
            o.programArgs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            hostOptionsEnded = true;
            continue;
        }
        std::string_view name = arg;
        std::string_view value;
        bool inlineValue = false;
        // The first equals sign ends the name, so --set=KEY=VALUE gives --set the value KEY=VALUE.
        if (size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : kOptions) {
            if (s.name == name) spec = &s;
        }
        if (spec == nullptr) {
            parsed.error = "unknown option " + std::string(name);
            return parsed;
        }
        if (spec->value == Value::kNone && inlineValue) {
            parsed.error = std::string(name) + " takes no value";
            return parsed;
        }
        // Takes the next argument whatever it looks like: --script --fps names a file called
        // --fps. If there is none, value stays empty, and each option that requires a value
        // refuses an empty one in Apply.
        if (spec->value == Value::kRequired && !inlineValue && i + 1 < argc) value = argv[++i];
        if (std::string e = Apply(o, name, value); !e.empty()) {
            parsed.error = e;
            return parsed;
        }
    }
    return parsed;
}

std::vector<std::string> BuildDosArgs(std::string_view dosName,
                                      const std::vector<std::string>& programArgs) {
    // The program sees itself in the root of drive C: the name ember becomes C:\EMBER.EXE,
    // followed by its arguments unchanged.
    std::string argv0 = "C:\\";
    for (char c : dosName) argv0 += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    argv0 += ".EXE";
    std::vector<std::string> args{argv0};
    args.insert(args.end(), programArgs.begin(), programArgs.end());
    return args;
}

std::optional<std::string> BuildCommandTail(const std::vector<std::string>& programArgs) {
    // DOS keeps the tail in 128 bytes of the program's prefix; a length byte and the closing CR
    // leave 126 for text.
    constexpr size_t kTailMax = 126;
    std::string tail;
    for (const std::string& a : programArgs) {
        // An empty argument is quoted too, or it would vanish among the spaces.
        bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
        // Each argument brings its leading space, which counts towards the limit: a and b c give 2
        // + 6 = 8 characters.
        tail += quote ? " \"" + a + "\"" : " " + a;
    }
    // Too long a tail is refused rather than cut, so the program never runs with part of its
    // arguments.
    if (tail.size() > kTailMax) return std::nullopt;
    return tail;
}

std::string HostUsage(std::string_view name) {
    std::string n(name);
    // Written by hand: an option added to kOptions or a limit changed in Apply does not show here
    // by itself.
    return "usage: " + n +
           " [host options] [program options]\n"
           "Host options start with -- and may stand anywhere; a lone -- passes the rest\n"
           "to the program.\n"
           "  --headless          run without a display (virtual clock unless --real-time)\n"
           "  --real-time         with --headless: let machine time follow the real clock\n"
           "  --script FILE       play timed input from FILE (format in the README)\n"
           "  --snapshot FILE     write the displayed picture as PNG when the program ends\n"
           "  --timeout MS        stop the run after MS ms of machine time (exit code 3)\n"
           "  --scale N           window scale, a whole number from 1 to 8, less where the\n"
           "                      window would not fit the desktop (default: the largest\n"
           "                      that fits)\n"
           "  --fullscreen        fill the desktop, at a whole-number scale where it fits\n"
           "  --aspect            show the picture at 4:3 as a VGA monitor does, letterboxed\n"
           "  -window-id ID       draw into X11 window ID (decimal or 0x hex), at 4:3, with\n"
           "                      no keyboard or mouse: a screen locker's hack\n"
           "  -root               the same into $XSCREENSAVER_WINDOW, else the root window\n"
           "  --overlay           on Wayland: cover every output above all windows, as a\n"
           "                      screen saver (at 4:3; whole-number --scale N if given)\n"
           "  --set KEY=VALUE     use VALUE for setting KEY in this run without storing it\n"
           "  --virtual-time      run a window on the virtual clock, as --headless does\n"
           "  --drive DIR         use host folder DIR as drive C: (default: the program's\n"
           "                      folder if it holds EMBER.INI, else ~/.config/emberfall)\n"
           "  --renderer R        auto, surface (the window's own pixels) or gpu\n"
           "  --serial N          add serial port COM N (1 to 4)\n"
           "  --no-mouse          run with no mouse driver installed\n"
           "  --ems KB            give the machine KB of expanded memory (int 67h)\n"
           "  --xms KB            give the machine KB of extended memory (its driver)\n"
           "  --fps               each second, print frames shown and CPU time a frame\n"
           "  --version           print the program's name and version\n"
           "  -h, -help, --help   show this text\n";
}

std::string ReadmePath() {
    std::error_code ec;
    // Looks relative to the folder above the executable's: a program in /opt/x/bin finds
    // /opt/x/share/doc/emberfall/README.md. If that is no file, the system path is named without a
    // check.
    const std::filesystem::path beside =
        std::filesystem::path(ExecutableFolder()).parent_path() / "share/doc/emberfall/README.md";
    if (std::filesystem::is_regular_file(beside, ec)) return beside.lexically_normal().string();
    return "/usr/share/doc/emberfall/README.md";
}

std::string HelpText(std::string_view name, const char* programOptions) {
    std::string text = HostUsage(name);
    if (programOptions != nullptr) text += "Program options:\n" + std::string(programOptions);
    return text + "More in " + ReadmePath() + "\n";
}

std::string VersionText(std::string_view name) {
    // Joined by the compiler, so EMBERFALL_VERSION must be defined as a string literal.
    return std::string(name) + " (Emberfall) " EMBERFALL_VERSION "\n";
}

namespace {

// What one run starts: the program, the others it may execute, and whether it
// is a session in the terminal.
struct RunPlan {
    // This and others are references: the caller's objects must last for the whole run.
    const ProgramInfo& program;
    const std::vector<ProgramInfo>& others;
    WindowHostFactory window;
    bool session;
    std::string name;  // for messages
};

// The name is put in upper case, while the extension is added as it stands. Run uses this same
// name to register and to execute a program, so the two agree.
std::string DosFileName(const ProgramInfo& p) {
    std::string n;
    for (const char* c = p.dosName; *c != '\0'; ++c) {
        n += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    return n + p.extension;
}

// A session's program that no signature names gets its program file in the
// drive's folder when no entry of that name is there. Created exclusively, so
// nothing that is there (a file, a link) is followed or replaced; a folder
// that cannot be written leaves the program without its file.
void PutProgramFile(const std::string& folder, const ProgramInfo& p) {
    if (!p.signature.empty()) return;
    const std::string path = (std::filesystem::path(folder) / DosFileName(p)).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = ProgramFileText(DosFileName(p));
    // A short write counts as failure.
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // A partial file must not stay: the next run would find the name taken and leave it so.
    if (!whole) ::unlink(path.c_str());
}

// The window's title: the program's own, else its name.
std::string Title(const RunPlan& plan) {
    return plan.program.title != nullptr ? plan.program.title : plan.name;
}

// Returns 2 for a bad command line, setting or script, 1 when drive, host or program cannot be
// started, 3 after a timeout and 128 plus the signal number when ended by one; otherwise the
// program's own code. Everything the user typed is checked before the first folder is made or
// window opened.
int Run(int argc, char** argv, const RunPlan& plan) {
    const std::string& name = plan.name;
    ParsedOptions parsed = ParseHostOptions(argc, argv);
    // Comes before help and version, so a wrong option is reported even beside --help.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), parsed.error.c_str(),
                     name.c_str());
        return 2;
    }
    const HostOptions& options = parsed.options;
    if (options.help) {
        std::fputs(HelpText(name, plan.program.optionsHelp).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText(name).c_str(), stdout);
        return 0;
    }
    std::optional<std::string> tail = BuildCommandTail(options.programArgs);
    if (!tail) {
        std::fprintf(stderr, "%s: the program's arguments are longer than DOS's 126 characters\n",
                     name.c_str());
        return 2;
    }
    for (const auto& [key, value] : options.settings) {
        // A program without a checkSetting function refuses every --set.
        const std::string error = plan.program.checkSetting != nullptr
                                      ? plan.program.checkSetting(key, value)
                                      : name + " has no settings to set";
        if (!error.empty()) {
            std::fprintf(stderr, "%s: --set %s=%s: %s\n", name.c_str(), key.c_str(), value.c_str(),
                         error.c_str());
            return 2;
        }
    }
    Script script;
    if (!options.script.empty()) {
        script = LoadScript(options.script);
        if (!script.ok()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), script.error.c_str());
            return 2;
        }
    }

    MachineConfig config;
    // --virtual-time wins over --real-time; without either, a headless run is virtual and any
    // other run follows the real clock.
    config.clock = (options.headless && !options.realTime) || options.virtualTime
                       ? Clock::Mode::kVirtual
                       : Clock::Mode::kReal;
    std::string folder = options.drive;
    if (folder.empty()) {
        std::string error;
        folder = DefaultDriveFolder(&error);
        if (folder.empty()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            return 1;
        }
    }
    config.driveC = OpenHostFolderDrive(folder);
    // Program files are put in place before the machine exists, and only on a drive that did open;
    // the null test after this ends the run for sessions and single programs alike.
    if (plan.session && config.driveC != nullptr) {
        PutProgramFile(folder, plan.program);
        for (const ProgramInfo& p : plan.others) PutProgramFile(folder, p);
    }
    if (config.driveC == nullptr) return 1;
    config.mouse = options.mouse;
    config.emsKb = options.emsKb;
    config.xmsKb = options.xmsKb;
    // A locker's window brings no keyboard or mouse of its own: no mouse driver.
    config.mouse = options.mouse && !options.moduleMode();
    config.lockerWindow = options.moduleMode();
    for (const auto& [key, value] : options.settings)
        config.settingOverrides.push_back({key, value});
    auto machine = std::make_unique<Machine>(config);
    // Ports are there from power-on, so the program finds them in the BIOS data area.
    std::set<int> ports(options.serialPorts.begin(), options.serialPorts.end());
    for (const ScriptEvent& ev : script.events) {
        if (ev.kind == ScriptEvent::Kind::kSerial) ports.insert(ev.port);
    }
    // Options and scripts count ports from 1, the uart from 0: COM1 is port 0 here.
    for (int port : ports) machine->uart.AddPort(port - 1);

    // Takes the events away from script, so the search for serial ports has to be done by now.
    ScriptPlayer player(std::move(script.events), name);
    std::unique_ptr<Host> host;
    // Headless is tested first and thus also applies to a session, which then gets no terminal
    // host.
    if (options.headless) {
        host = std::make_unique<HeadlessHost>(player, options.timeoutMs);
    } else if (plan.session) {
        std::string error;
        // The window factory is passed on unchecked and may be null here, unlike in the branch
        // below.
        host = CreateTerminalHost(*machine, HostSetup{options, name, Title(plan), player},
                                  plan.window, &error);
        if (host == nullptr) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            return 1;
        }
    } else {
        // This text stands when there is no factory to call and so none to replace it.
        std::string error = "this build has no window host";
        if (plan.window != nullptr) {
            host = plan.window(*machine, HostSetup{options, name, Title(plan), player}, &error);
        }
        if (host == nullptr) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            return 1;
        }
    }
    std::optional<FpsMeter> meter;
    if (options.fps) meter.emplace(*host, *machine, name, stderr);
    // With --fps the meter stands between machine and host. The machine gets a plain pointer
    // either way, so what it points to has to stay alive until SetHost(nullptr).
    machine->SetHost(meter ? static_cast<Host*>(&*meter) : host.get());
    // In the terminal the screen is the console.
    StdoutConsole console;
    // A session in the terminal would otherwise show its output twice, on the screen and on
    // stdout; a headless one has no screen to show, so it gets the sink.
    if (!plan.session || options.headless) machine->dos.SetConsoleSink(&console);

    Dos& dos = machine->dos;
    auto registered = [](const ProgramInfo& p) {
        DosProgram d{DosFileName(p), p.entry};
        d.maxParagraphs = p.maxParagraphs;
        d.signature = p.signature;
        d.signatureOffset = p.signatureOffset;
        d.dataOffset = p.dataOffset;
        d.dataSize = p.dataSize;
        return d;
    };
    dos.RegisterProgram(registered(plan.program));
    // The others are registered before the start so that the first program can execute them by
    // name.
    for (const ProgramInfo& p : plan.others) dos.RegisterProgram(registered(p));
    ExecParams params;
    params.tail = *tail;

    int code = 0;
    try {
        // The host has loaded its program itself: no file on C: is needed.
        DosError e = dos.ExecLoaded("C:\\" + DosFileName(plan.program), params);
        if (e == DosError::kNone) {
            // A host exit code has 8 bits, so only the low byte goes on: 0x0105 becomes 5.
            code = dos.ReturnCode() & 0xFF;
        } else {
            std::fprintf(stderr, "%s: DOS could not start the program (error %d)\n", name.c_str(),
                         static_cast<int>(e));
            code = 1;
        }
    } catch (const RunTimedOut& t) {
        std::fprintf(stderr, "%s: stopped after the --timeout of %llu ms\n", name.c_str(),
                     static_cast<unsigned long long>(t.limitMs));
        // A run stopped by exception still goes through the steps below, so its snapshot is
        // written too.
        code = 3;
    } catch (const RunEnded& e) {
        std::fprintf(stderr, "%s: ended by signal %d: the program did not end when asked\n",
                     name.c_str(), e.signal);
        // The shell's convention: signal 15 gives 143.
        code = 128 + e.signal;
    }
    // The meter finishes while the host it was built on still exists.
    if (meter) meter->Finish(*machine);
    // Host and console are destroyed before the machine, so it must hold no pointer to either by
    // then.
    machine->SetHost(nullptr);
    machine->dos.SetConsoleSink(nullptr);

    bool hostFailed = player.SnapshotFailed();
    // Written from the machine's final state, after the program has ended but before the machine
    // goes.
    if (!options.snapshot.empty() && !WriteSnapshot(*machine, options.snapshot, name)) {
        hostFailed = true;
    }
    // The host was created on this machine and with this player, so it goes while both still
    // exist.
    host.reset();
    // A failed snapshot shows in the exit code only when the program itself ended with 0; its own
    // code is not hidden.
    if (hostFailed && code == 0) code = 1;
    return code;
}

}  // namespace

int RunProgramWith(int argc, char** argv, const ProgramInfo& info, WindowHostFactory window) {
    // Static because RunPlan keeps a reference to the list, not a copy.
    static const std::vector<ProgramInfo> kNone;
    return Run(argc, argv, RunPlan{info, kNone, window, false, Lower(info.dosName)});
}

int RunSession(int argc, char** argv, const ProgramInfo& shell,
               const std::vector<ProgramInfo>& programs, WindowHostFactory window) {
    // A session is named after the command it was started by: /usr/bin/ember gives ember. With no
    // argv[0], or one without a file name, the shell's DOS name in lower case is used.
    std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
    if (name.empty()) name = Lower(shell.dosName);
    return Run(argc, argv, RunPlan{shell, programs, window, true, name});
}

}  // namespace platform::host
