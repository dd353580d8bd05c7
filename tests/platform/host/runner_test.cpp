// The program runner: host options taken off the command line, the DOS argument
// vector, and how a run's end becomes the exit code.
#include "platform/host/runner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/host/headless_host.h"
#include "platform/machine.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace platform::host {
namespace {

// Puts a program name in front, as argv[0], and parses the rest. The list is taken by value
// because of that insertion, and it has no null at its end, so the count alone bounds it.
ParsedOptions Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "prog");
    return ParseHostOptions(static_cast<int>(args.size()), args.data());
}

TEST(HostOptions, AreTakenOffWhereverTheyStand) {
    // Mixes "--option value" with "--option=value" and scatters the program's own -T, /M1 and x
    // among them, so a value taken by the wrong side shows up in programArgs.
    ParsedOptions p = Parse(
        {"-T",         "--headless", "/M1",         "--scale",      "3",          "--script=in.txt",
         "--snapshot", "out.png",    "--real-time", "--fullscreen", "--serial",   "2",
         "--serial=4", "--timeout",  "1500",        "--no-mouse",   "--renderer", "surface",
         "--drive",    "/tmp",       "x",           "--fps",        "--ems",      "1024",
         "--xms=2048"});
    // An assertion, since the options mean little once parsing has failed.
    ASSERT_EQ(p.error, "");
    const HostOptions& o = p.options;
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.realTime);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.mouse);
    EXPECT_TRUE(o.fps);
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.renderer, Renderer::kSurface);
    EXPECT_EQ(o.script, "in.txt");
    EXPECT_EQ(o.snapshot, "out.png");
    // A repeated --serial adds a port instead of replacing the first, in the order given.
    EXPECT_EQ(o.serialPorts, (std::vector<int>{2, 4}));
    EXPECT_EQ(o.timeoutMs, 1500u);
    EXPECT_EQ(o.drive, "/tmp");
    EXPECT_EQ(o.emsKb, 1024u);
    EXPECT_EQ(o.xmsKb, 2048u);
    // What is left keeps its order, with dash, slash or neither in front.
    EXPECT_EQ(o.programArgs, (std::vector<std::string>{"-T", "/M1", "x"}));

    // Nothing but a program argument, so the options below have their defaults.
    ParsedOptions defaults = Parse({"-S"});
    EXPECT_EQ(defaults.error, "");
    EXPECT_FALSE(defaults.options.headless);
    EXPECT_EQ(defaults.options.scale, 2);
    EXPECT_EQ(defaults.options.renderer, Renderer::kAuto);
    EXPECT_EQ(Parse({"--renderer=gpu"}).options.renderer, Renderer::kGpu);
    EXPECT_TRUE(defaults.options.mouse);
    EXPECT_FALSE(defaults.options.fps);
    // No limit is an absent value, not 0; --timeout 0 is an error.
    EXPECT_FALSE(defaults.options.timeoutMs.has_value());
    // A size of 0 leaves the memory manager out, as ReportMemoryManagers sees in a run.
    EXPECT_EQ(defaults.options.emsKb, 0u);
    EXPECT_EQ(defaults.options.xmsKb, 0u);
    EXPECT_EQ(defaults.options.programArgs, (std::vector<std::string>{"-S"}));
}

TEST(HostOptions, LockerWindowAspectAndSettings) {
    // -window-id has one dash, as lockers pass it, yet it is a host option; -S0 beside it still
    // goes to the program.
    ParsedOptions p = Parse({"-window-id", "0x2a00003", "-S0", "--aspect", "--set", "trees=5",
                             "--set=panel=n", "--set", "command_line=a=b", "--virtual-time"});
    ASSERT_EQ(p.error, "");
    const HostOptions& o = p.options;
    EXPECT_EQ(o.windowId, 0x2a00003u);
    EXPECT_FALSE(o.rootWindow);
    EXPECT_TRUE(o.moduleMode());
    EXPECT_TRUE(o.aspect);
    EXPECT_TRUE(o.virtualTime);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The pair is split at its first '=', so "command_line=a=b" has the value "a=b". In
    // "--set=panel=n" the first '=' ends the option's name and the second splits the pair.
    EXPECT_EQ(o.settings, (Pairs{{"trees", "5"}, {"panel", "n"}, {"command_line", "a=b"}}));
    EXPECT_EQ(o.programArgs, (std::vector<std::string>{"-S0"}));

    // The same kind of id in decimal: 4194307 is 0x400003. The line after it has the hex prefix in
    // upper case.
    EXPECT_EQ(Parse({"--window-id=4194307"}).options.windowId, 4194307u);
    EXPECT_EQ(Parse({"--window-id", "0X1F"}).options.windowId, 0x1Fu);
    for (const char* root : {"-root", "--root"}) {
        ParsedOptions r = Parse({root});
        EXPECT_TRUE(r.options.rootWindow) << root;
        EXPECT_TRUE(r.options.moduleMode()) << root;
    }
    // An ordinary program argument does not turn module mode on.
    EXPECT_FALSE(Parse({"-S0"}).options.moduleMode());
    // After a lone -- they belong to the program.
    EXPECT_EQ(Parse({"--", "-root"}).options.programArgs, (std::vector<std::string>{"-root"}));
}

TEST(HostOptions, LoneDoubleDashPassesTheRestToTheProgram) {
    // Only the first -- is taken off. The second reaches the program, and "--scale 9" between them
    // leaves the host's scale at 2.
    ParsedOptions p = Parse({"--headless", "-a", "--", "--scale", "9", "--", "--bogus"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.scale, 2);
    EXPECT_EQ(p.options.programArgs,
              (std::vector<std::string>{"-a", "--scale", "9", "--", "--bogus"}));
}

// -h and -help are --help as long as host options last; --version stands alone.
TEST(HostOptions, HelpAndVersion) {
    // The last two rows hold what must not count as help: -h after a lone --, and names that
    // differ in case or are merely longer.
    const struct {
        std::vector<const char*> args;
        bool help, version;
        std::vector<std::string> programArgs;
    } cases[] = {
        {{"-h"}, true, false, {}},
        {{"-S0", "-help"}, true, false, {"-S0"}},
        {{"--help"}, true, false, {}},
        {{"--version", "-T0"}, false, true, {"-T0"}},
        {{"--", "-h", "-help"}, false, false, {"-h", "-help"}},
        {{"-H", "-hh", "-helpme"}, false, false, {"-H", "-hh", "-helpme"}},
    };
    for (const auto& c : cases) {
        ParsedOptions p = Parse(c.args);
        ASSERT_EQ(p.error, "") << c.args[0];
        EXPECT_EQ(p.options.help, c.help) << c.args[0];
        EXPECT_EQ(p.options.version, c.version) << c.args[0];
        EXPECT_EQ(p.options.programArgs, c.programArgs) << c.args[0];
    }
    // Version is a plain switch, so a value is refused, not ignored.
    EXPECT_EQ(Parse({"--version=2"}).error, "--version takes no value");
}

// Without --drive: the executable's folder only when it holds EMBER.INI, else
// the user's config folder, made when missing.
TEST(DriveFolder, ExecutablesFolderOnlyWithASettingsFileElseTheConfigFolder) {
    emberfall::testsupport::TempFolder t;
    t.Put("marked/EMBER.INI", "");
    t.Put("lower/ember.ini", "");
    t.Put("bare/ember", "");
    std::filesystem::create_directories(t.path("dir/EMBER.INI"));  // a folder is no settings file
    t.Put("home/.keep", "");
    const std::string xdg = t.path("xdg").string();
    const std::string home = t.path("home").string();
    // The lower row passes null for both variables: a settings file beside the executable settles
    // it without them. The last two rows show that an empty variable counts as an unset one, and
    // with neither usable there is no folder.
    const struct {
        std::string exe;
        const char* xdg;
        const char* home;
        std::string folder;  // empty: an error
    } cases[] = {
        {t.path("marked").string(), xdg.c_str(), home.c_str(), t.path("marked").string()},
        {t.path("lower").string(), nullptr, nullptr, t.path("lower").string()},
        {t.path("bare").string(), xdg.c_str(), home.c_str(), t.path("xdg/emberfall").string()},
        {t.path("dir").string(), xdg.c_str(), home.c_str(), t.path("xdg/emberfall").string()},
        // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
        {t.path("bare").string(), "rel", home.c_str(), t.path("home/.config/emberfall").string()},
        {t.path("bare").string(), nullptr, home.c_str(), t.path("home/.config/emberfall").string()},
        {t.path("bare").string(), nullptr, "", ""},
        {t.path("bare").string(), "", nullptr, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::string got = DriveFolderFor(c.exe, c.xdg, c.home, &error);
        EXPECT_EQ(got, c.folder) << c.exe << " " << error;
        // Either a folder or an error comes back, not both and not neither.
        EXPECT_EQ(error.empty(), !c.folder.empty()) << error;
        if (!got.empty()) {
            // Neither xdg nor home/.config was made above, so a folder found there was created by
            // the call.
            EXPECT_TRUE(std::filesystem::is_directory(got)) << got;
        }
    }
    // Choosing a folder must not leave a settings file beside the executable, or the next choice
    // would fall on that folder.
    EXPECT_FALSE(t.Has("bare/EMBER.INI"));
}

TEST(HostOptions, BadOptionsAndValuesSayWhat) {
    // Values sit just past their limits where there are limits: 0 and 9 for a scale of 1 to 8,
    // 32769 KB for EMS, and 0x100000000, one more than 32 bits hold. "--scale -1" shows that the
    // next argument is taken as the value even with a dash in front, and --foo=1 is reported
    // without its value.
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--foo"}, "unknown option --foo"},
        {{"-T", "--foo=1"}, "unknown option --foo"},
        {{"--Headless"}, "unknown option --Headless"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--scale"}, "--scale needs a whole number from 1 to 8"},
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 8"},
        {{"--scale", "9"}, "--scale needs a whole number from 1 to 8"},
        {{"--scale=2x"}, "--scale needs a whole number from 1 to 8"},
        {{"--scale", "-1"}, "--scale needs a whole number from 1 to 8"},
        {{"--serial", "5"}, "--serial needs a port number from 1 to 4"},
        {{"--serial=0"}, "--serial needs a port number from 1 to 4"},
        {{"--timeout", "0"}, "--timeout needs a whole number of milliseconds"},
        {{"--timeout", "soon"}, "--timeout needs a whole number of milliseconds"},
        {{"--script"}, "--script needs a file name"},
        {{"--snapshot="}, "--snapshot needs a file name"},
        {{"--renderer", "opengl"}, "--renderer needs auto, surface or gpu"},
        {{"--renderer"}, "--renderer needs auto, surface or gpu"},
        {{"--ems", "8"}, "--ems needs a size in KB from 16 to 32768"},
        {{"--ems=32769"}, "--ems needs a size in KB from 16 to 32768"},
        {{"--xms", "0"}, "--xms needs a size in KB from 1 to 65535"},
        {{"--xms", "lots"}, "--xms needs a size in KB from 1 to 65535"},
        {{"-window-id"}, "-window-id needs a window id (decimal or 0x hex)"},
        {{"-window-id", "0"}, "-window-id needs a window id (decimal or 0x hex)"},
        {{"-window-id", "0x"}, "-window-id needs a window id (decimal or 0x hex)"},
        {{"--window-id=0x12G"}, "-window-id needs a window id (decimal or 0x hex)"},
        {{"-window-id", "-5"}, "-window-id needs a window id (decimal or 0x hex)"},
        {{"-window-id", "0x100000000"}, "-window-id needs a window id (decimal or 0x hex)"},
        {{"--root=1"}, "--root takes no value"},
        {{"--set", "trees"}, "--set needs KEY=VALUE"},
        {{"--set", "=5"}, "--set needs KEY=VALUE"},
        {{"--set"}, "--set needs KEY=VALUE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.args).error, c.error) << c.args[0];
    }
}

TEST(HostOptions, DosArgumentVectorStartsWithTheProgramFile) {
    EXPECT_EQ(BuildDosArgs("VGADEMO", {}), (std::vector<std::string>{"C:\\VGADEMO.EXE"}));
    EXPECT_EQ(BuildDosArgs("ember", {"-t", "/S"}),
              (std::vector<std::string>{"C:\\EMBER.EXE", "-t", "/S"}));
}

// Program entries for whole runs; each tells by its exit code what it saw.
int ReportArguments(Machine& m, int argc, char** argv) {
    std::vector<std::string> got(argv, argv + argc);
    // --headless and the lone -- are gone and --late came through. argv ends in a null pointer, as
    // C programs expect, and a headless run has virtual time unless told otherwise. 42 cannot be
    // mistaken for an ordinary success.
    bool good = got == std::vector<std::string>{"C:\\HOSTTEST.EXE", "-T", "/x", "--late"} &&
                argv[argc] == nullptr && m.clock.IsVirtual();
    return good ? 42 : 1;
}
// Started by exec: its PSP's parent is the primary shell's, its environment
// names it, and an argument with blanks arrives whole.
int ReportProcess(Machine& m, int argc, char** argv) {
    std::vector<std::string> got(argv, argv + argc);
    const uint16_t psp = m.dos.CurrentPsp();
    // A child has a PSP of its own, whose parent word holds the primary PSP's segment.
    bool child = psp != m.dos.PrimaryPsp() &&
                 m.memory.Read16(psp, platform::psp::kParent) == m.dos.PrimaryPsp();
    // The empty argument must survive as an element of its own, not vanish between blanks.
    bool args = got == std::vector<std::string>{"C:\\HOSTTEST.EXE", "two words", "", "x"};
    return child && args ? 0 : 1;
}
int ExitThroughTheRuntime(Machine& m, int, char**) {
    // Ends the run from inside the entry, which returns nothing itself; the 5 has to come out as
    // the exit code.
    m.runtime.exit(5);
}
// 10 + what the expanded memory manager reports free in pages, or 1 without
// one; 0 when extended memory's multiplex check disagrees with EMS's presence.
int ReportMemoryManagers(Machine& m, int, char**) {
    Regs x;
    // The XMS installation check: AL comes back as 80h when a driver is there.
    x.ax = 0x4300;
    m.Int(0x2F, x);
    const bool xms = x.al() == 0x80;
    // Without an expanded memory manager the vector of interrupt 67h is null. Calling it would be
    // pointless, so the answer comes from the vector alone.
    if (m.GetVector(0x67) == FarPtr{}) return xms ? 0 : 1;
    Regs r;
    // EMS function 42h gives the free pages in BX, at 16 KB each.
    r.ax = 0x4200;
    m.Int(0x67, r);
    return xms ? 10 + r.bx : 0;
}
int RunForever(Machine& m, int, char**) {
    // The sleep moves machine time on, which lets --timeout end a program that does not return by
    // itself.
    for (;;) m.Sleep(1000);
}
int ReportClock(Machine& m, int, char**) {
    return m.clock.IsVirtual() ? 10 : 11;
}
// Flips between two start addresses every 40 ms for 2.12 s of machine time.
int FlipPages(Machine& m, int, char**) {
    // 53 passes of 40 ms make 2.12 s, so 25 flips fall in each full second.
    for (int i = 0; i < 53; ++i) {
        m.Out(0x3D4, 0x0C);
        // The high byte of the CRTC's start address alternates between 0x80 and 0x00, so each pass
        // shows another page and counts as a new frame.
        m.Out(0x3D5, static_cast<uint8_t>(i % 2 ? 0x00 : 0x80));
        m.Sleep(40'000);
    }
    return 0;
}
// For runs that must fail or finish before the program starts. No case expects 77, so a program
// started by mistake shows at once.
int MustNotRun(Machine&, int, char**) {
    return 77;
}
// 20 when the settings trees=4 and panel=n arrived in that order, else the
// number of settings; 10 more with a mouse driver present.
int ReportSettings(Machine& m, int, char**) {
    const auto& got = m.SettingOverrides();
    const bool inOrder = got.size() == 2 && got[0].key == "trees" && got[0].value == "4" &&
                         got[1].key == "panel" && got[1].value == "n";
    // Both settings with a mouse give 30, both without one 20, and no settings with a mouse 10.
    return (inOrder ? 20 : static_cast<int>(got.size())) + (m.mouse.Installed() ? 10 : 0);
}
// The test's setting check: trees takes 0 to 9, panel y or n.
std::string CheckTestSetting(std::string_view key, std::string_view value) {
    if (key == "trees") return value.size() == 1 && isdigit(value[0]) ? "" : "trees takes 0 to 9";
    if (key == "panel") return value == "y" || value == "n" ? "" : "panel takes y or n";
    return "unknown setting";
}
// A window host factory that runs the machine headless, to see what the
// runner sets up for a locker's window.
std::unique_ptr<Host> HeadlessWindow(Machine&, HostSetup setup, std::string*) {
    // The player and the time limit come from the runner's setup, as they would for a real window.
    return std::make_unique<HeadlessHost>(setup.player, setup.options.timeoutMs);
}
// Prints the first line of C:\IN.TXT and writes C:\OUT.TXT.
int CopyALine(Machine& m, int, char**) {
    // Text mode turns the file's CR LF into a single \n on reading, and "wt" below turns it back
    // on writing.
    platform::DosFile* in = m.runtime.fopen("C:\\IN.TXT", "rt");
    // A code of its own for a drive that does not hold the file.
    if (in == nullptr) return 9;
    char line[40] = {};
    m.runtime.fgets(line, sizeof line, in);
    m.runtime.fclose(in);
    m.runtime.printf("read: %s", line);
    platform::DosFile* out = m.runtime.fopen("C:\\OUT.TXT", "wt");
    m.runtime.fputs(line, out);
    m.runtime.fclose(out);
    return 0;
}

TEST(Runner, EndsOfARunBecomeTheExitCode) {
    std::string bad = ::testing::TempDir() + "runner_test_bad_script.txt";
    std::ofstream(bad) << "at 10 key ESC\nat 20 key NOPE\n";
    // 130 characters, over the 126 that a DOS command tail holds.
    const std::string tooLong(130, 'a');
    // A finished program gives its own code; 1 stands for no window host, 2 for a command line or
    // input that cannot be used, 3 for a timeout. The --scale row has no --headless and still gets
    // 2, so options are checked before a window is looked for. /dev/zero would be read without end
    // if scripts need not be regular files.
    const struct {
        std::vector<const char*> args;
        int (*entry)(Machine&, int, char**);
        int code;
        std::string err;  // expected on stderr (a part of it)
    } cases[] = {
        {{"-T", "--headless", "/x", "--", "--late"}, ReportArguments, 42, ""},
        {{"--headless"}, ExitThroughTheRuntime, 5, ""},
        {{"--headless", "two words", "", "x"}, ReportProcess, 0, ""},
        {{"--headless", tooLong.c_str()},
         MustNotRun,
         2,
         "hosttest: the program's arguments are longer than DOS's 126 characters\n"},
        {{"--headless"}, ReportClock, 10, ""},
        {{"--headless", "--real-time"}, ReportClock, 11, ""},
        {{"--headless", "--timeout", "50"},
         RunForever,
         3,
         "hosttest: stopped after the --timeout of 50 ms\n"},
        {{"--headless", "--bogus"},
         MustNotRun,
         2,
         "hosttest: unknown option --bogus (see hosttest --help)\n"},
        {{"--scale", "12"}, MustNotRun, 2, "hosttest: --scale needs a whole number from 1 to 8"},
        {{"--headless", "--script", bad.c_str()},
         MustNotRun,
         2,
         "hosttest: " + bad + ":2: unknown key NOPE\n"},
        {{"--headless", "--script", "/nonexistent/s.txt"},
         MustNotRun,
         2,
         "hosttest: cannot read script /nonexistent/s.txt: "},
        {{"--headless", "--script", "/dev/zero"},
         MustNotRun,
         2,
         "hosttest: script /dev/zero is not a regular file\n"},
        {{}, MustNotRun, 1, "hosttest: this build has no window host\n"},
        {{"--headless", "--drive", "/nonexistent/c"},
         MustNotRun,
         2,
         "hosttest: --drive /nonexistent/c is not a folder"},
    };
    for (const auto& c : cases) {
        RunResult r = RunHost(c.args, c.entry);
        EXPECT_EQ(r.code, c.code) << r.err;
        // An expected message may be just the start of the real one, as where the system's reason
        // follows, so a part is enough. Where none is expected, stderr must be empty.
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
    std::filesystem::remove(bad);
}

TEST(Runner, SettingsAreCheckedThenCarriedToTheProgram) {
    // A code of 2 marks the rows that are refused before the program starts. The rows with
    // -window-id and -root leave --headless out, so their host comes from the factory.
    const struct {
        std::vector<const char*> args;
        bool withCheck;
        int code;
        std::string err;
    } cases[] = {
        {{"--headless", "--set", "trees=4", "--set", "panel=n"}, true, 30, ""},
        {{"--headless", "--set", "trees=12"},
         true,
         2,
         "hosttest: --set trees=12: trees takes 0 to 9\n"},
        {{"--headless", "--set", "tree=1"}, true, 2, "hosttest: --set tree=1: unknown setting\n"},
        {{"--headless", "--set", "trees=1"},
         false,
         2,
         "hosttest: --set trees=1: hosttest has no settings to set\n"},
        {{"--headless"}, true, 10, ""},
        // A locker's window brings no mouse.
        {{"-window-id", "77", "--set", "trees=4", "--set", "panel=n"}, true, 20, ""},
        {{"-root", "--set", "trees=4", "--set", "panel=n"}, true, 20, ""},
    };
    for (const auto& c : cases) {
        // A null check stands for a program without settings, for which any --set is an error.
        RunResult r = RunHost(c.args, c.code == 2 ? MustNotRun : ReportSettings, "HOSTTEST",
                              &HeadlessWindow, c.withCheck ? CheckTestSetting : nullptr);
        EXPECT_EQ(r.code, c.code) << c.args[1] << " " << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// --drive names the folder behind C:, and what the program prints reaches the
// host's standard output with the host's line ends.
TEST(Runner, DriveFolderAndConsoleOutput) {
    emberfall::testsupport::TempFolder folder;
    // With DOS line ends, so that both conversions are seen: the console output below has a bare
    // \n, and the copied file has CR LF again.
    folder.Put("IN.TXT", "hello, drive\r\n");
    RunResult r = RunHost({"--headless", "--drive", folder.dir().c_str()}, CopyALine);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "read: hello, drive\n");
    EXPECT_EQ(folder.Get("OUT.TXT"), "hello, drive\r\n");
}

TEST(Runner, MemoryManagersAreThereOnlyWhenGivenASize) {
    // 1 means that neither manager answered.
    EXPECT_EQ(RunHost({"--headless"}, ReportMemoryManagers).code, 1);
    // 256 KB of expanded memory are 16 pages of 16 KB, and 10 is added when extended memory is
    // there as well: 26.
    EXPECT_EQ(RunHost({"--headless", "--ems", "256", "--xms", "64"}, ReportMemoryManagers).code,
              10 + 16);
}

// --fps: a line each second of machine time and one at the end, on stderr.
TEST(Runner, FpsPrintsFramesAndCpuTime) {
    RunResult r = RunHost({"--headless", "--fps"}, FlipPages);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> lines;
    // Cuts stderr at its line ends; a last piece without one would not be counted.
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.err.substr(at, end - at));
    // Two full seconds fit into 2.12 s, and the total makes the third line.
    ASSERT_EQ(lines.size(), 3u) << r.err;
    // Just the start is compared, since the CPU time that follows differs from run to run.
    EXPECT_TRUE(lines[0].starts_with("hosttest: 25 frames in 1.0 s: 25.0 frames/s, ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("hosttest: 25 frames in 1.0 s: 25.0 frames/s, ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("hosttest: in all, 53 frames in 2.1 s: ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(" ms CPU a frame")) << lines[2];

    // Without the option the same program leaves stderr empty.
    EXPECT_EQ(RunHost({"--headless"}, FlipPages).err, "");
}

TEST(Runner, HelpAndVersionRunNothing) {
    for (const char* help : {"--help", "-h", "-help"}) {
        // The switch wins over the run: the code is 0 and not MustNotRun's 77.
        RunResult r = RunHost({help, "--headless"}, MustNotRun);
        EXPECT_EQ(r.code, 0) << help;
        // A program without options of its own passes null for their text.
        EXPECT_EQ(r.out, HelpText("hosttest", nullptr)) << help;
    }
    RunResult v = RunHost({"--headless", "--version"}, MustNotRun);
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, "hosttest (Emberfall) " + std::string(EMBERFALL_VERSION) + "\n");

    // With such a text, the help starts with the host's usage, has the program's lines under their
    // own heading and ends by naming the readme.
    const std::string text = HelpText("ember", "  -T0, -T1            the title\n");
    EXPECT_TRUE(text.starts_with(HostUsage("ember"))) << text;
    EXPECT_NE(text.find("Program options:\n  -T0, -T1            the title\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("More in " + ReadmePath() + "\n")) << text;
    EXPECT_TRUE(ReadmePath().ends_with("/share/doc/emberfall/README.md")) << ReadmePath();

    // Guards against an option that is parsed but left out of the help; a new host option belongs
    // in this list too.
    RunResult r = RunHost({"--help"}, MustNotRun);
    for (const char* option :
         {"--headless",   "--real-time",    "--script",  "--snapshot", "--timeout",  "--scale",
          "--fullscreen", "--renderer",     "--serial",  "--no-mouse", "--drive",    "--ems",
          "--xms",        "--fps",          "--help",    "--aspect",   "-window-id", "-root",
          "--set",        "--virtual-time", "--version", "-h",         "-help",      "--overlay"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace platform::host
