// The launcher on the Linux desktop, on a private X server: a window with a
// listed title (shown or not, named either way) and a running process with a
// listed name stop the start; otherwise `ember` (a test program by that name)
// starts in its folder, seen as a process and a window, with the options as
// its DOS command line, in a folder with blanks too, detached from the
// launcher's streams; a running flag that a killed run left does not stop the
// next start. Also the PATH entry too long for the buffer.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/desktop_windows.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_server.h"
#include "winsaver/launcher.h"

// Xlib last: its macros (None, Bool) must not meet the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace winsaver {
namespace {

using emberfall::testsupport::TempFolder;
using emberfall::testsupport::XServer;
using platform::host::DesktopWindows;
namespace fs = std::filesystem;

constexpr char kProgramTitle[] = "Emberfall test program";

// A folder holding `ember` (the test program) as the launcher's drive C:.
class DesktopLaunch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!x_.ok()) GTEST_SKIP() << x_.error();
        fs::copy_file(EMBERFALL_DESKTOP_PROGRAM, folder_.path("ember"));
        fs::permissions(folder_.path("ember"), fs::perms::owner_all);
    }
    void TearDown() override {
        for (pid_t pid : pids_) ::kill(pid, SIGTERM);
        for (pid_t pid : children_) ::waitpid(pid, nullptr, 0);
    }

    // The lines of STARTED.TXT (in the folder `dir` of the drive) once the
    // started program has written it.
    std::vector<std::string> WaitForStart(std::chrono::milliseconds limit,
                                          const std::string& dir = "") {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (auto text = folder_.Get(dir + "STARTED.TXT")) {
                std::vector<std::string> lines;
                std::istringstream in(*text);
                for (std::string line; std::getline(in, line);) lines.push_back(line);
                if (!lines.empty()) pids_.push_back(std::stoi(lines[0]));
                return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    XServer x_;
    TempFolder folder_;
    std::vector<pid_t> pids_;      // started by the launcher: ended at the end
    std::vector<pid_t> children_;  // started here: also waited for
};

TEST_F(DesktopLaunch, WithNothingListedOpenEmberStartsInItsFolder) {
    folder_.Put("EMBER.INI", "[disturb_not]\r\nwin=Nothing like it\r\napp=nosuchprogram\r\n");
    DesktopWindows win(folder_.dir().string(), true);
    EXPECT_EQ(WinSaverMain(win, kEmberfall, "/s"), 1);
    std::vector<std::string> lines = WaitForStart(std::chrono::seconds(10));
    ASSERT_FALSE(lines.empty()) << "ember did not start";
    const std::string dir = fs::canonical(folder_.dir()).string();
    EXPECT_EQ(lines, (std::vector<std::string>{lines[0], dir, "--drive", dir, "--", "-t0", "-m1",
                                               "-p0", "-s0", "-S0", "-t0", "-m1"}));
    // Seen as a process named ember and as its window.
    std::ifstream comm("/proc/" + lines[0] + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "ember");
    EXPECT_GE(DesktopWindows::ProcessesNamed("EMBER.EXE"), 1);
    EXPECT_NE(win.FindWindow(nullptr, kProgramTitle), 0);
    EXPECT_TRUE(win.GetModuleUsage(win.GetModuleHandle("ember")) >= 1);
}

// Installed: the launcher's drive (~/.config/emberfall) holds the settings and
// the saver is beside the launcher; the saver runs with that drive, so its
// settings and the launcher's are one file and nothing is written beside the
// programs.
TEST_F(DesktopLaunch, AnInstalledSaverRunsWithTheLaunchersDrive) {
    TempFolder drive;
    drive.Put("EMBER.INI", "[win_settings]\r\ncommand_line=-S0\r\n");
    const std::string dir = fs::canonical(drive.dir()).string();
    DesktopWindows win(dir, true);
    win.SetInstalledProgramsFolder(fs::canonical(folder_.dir()).string());
    // The lines the started program wrote in the drive folder.
    auto started = [&] {
        std::vector<std::string> lines;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!drive.Has("STARTED.TXT") && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::istringstream in(drive.Get("STARTED.TXT").value_or(""));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (!lines.empty()) pids_.push_back(std::stoi(lines[0]));
        std::filesystem::remove(drive.path("STARTED.TXT"));
        return lines;
    };
    EXPECT_EQ(WinSaverMain(win, kEmberfall, "/s"), 1);
    std::vector<std::string> lines = started();
    ASSERT_FALSE(lines.empty()) << "ember did not start in the drive folder";
    EXPECT_EQ(lines, (std::vector<std::string>{lines[0], dir, "--drive", dir, "--", "-t0", "-m1",
                                               "-p0", "-s0", "-S0"}));

    // A settings request clears the flag in the drive's file.
    drive.Put("EMBER.INI", "[win_settings]\r\nrunning=y\r\n");
    EXPECT_EQ(WinSaverMain(win, kEmberfall, ""), 1);
    EXPECT_FALSE(started().empty());
    EXPECT_NE(drive.Get("EMBER.INI").value_or("").find("running=n"), std::string::npos);
    EXPECT_FALSE(folder_.Has("STARTED.TXT"));
    EXPECT_FALSE(folder_.Has("EMBER.INI"));
}

struct WindowCase {
    const char* name;
    bool mapped;
    bool netName;  // the title as _NET_WM_NAME only, else as WM_NAME only
};

class ListedWindow : public DesktopLaunch, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ListedWindow, StopsTheStart) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const char title[] = "Backup - running";
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 32, 32, 0, 0, 0);
    if (GetParam().netName) {
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                        XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title),
                        static_cast<int>(std::strlen(title)));
    } else {
        XStoreName(d, w, title);
    }
    if (GetParam().mapped) XMapWindow(d, w);
    XSync(d, False);

    folder_.Put("EMBER.INI", "[disturb_not]\r\nwin=Other,Backup - running\r\n");
    DesktopWindows win(folder_.dir().string(), true);
    EXPECT_EQ(WinSaverMain(win, kEmberfall, "/s"), 0);
    EXPECT_TRUE(WaitForStart(std::chrono::milliseconds(300)).empty());
    // A title that is only like it does not count.
    EXPECT_EQ(win.FindWindow(nullptr, "Backup - running "), 0);
    EXPECT_EQ(win.FindWindow(nullptr, "backup - running"), 0);
    XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListedWindow,
                         ::testing::Values(WindowCase{"MappedWmName", true, false},
                                           WindowCase{"UnmappedWmName", false, false},
                                           WindowCase{"MappedNetWmName", true, true},
                                           WindowCase{"UnmappedNetWmName", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DesktopLaunch, ARunningProcessWithAListedNameStopsTheStart) {
    fs::copy_file("/bin/sleep", folder_.path("lsaverapp"));
    fs::permissions(folder_.path("lsaverapp"), fs::perms::owner_all);
    const std::string exe = folder_.path("lsaverapp").string();
    char arg0[] = "lsaverapp";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    pids_.push_back(pid);
    children_.push_back(pid);

    folder_.Put("EMBER.INI", "[disturb_not]\r\napp=notepad,LSAVERAPP.EXE\r\n");
    DesktopWindows win(folder_.dir().string(), true);
    for (int i = 0; i < 100 && DesktopWindows::ProcessesNamed("lsaverapp") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(WinSaverMain(win, kEmberfall, "/s"), 0);
    EXPECT_TRUE(WaitForStart(std::chrono::milliseconds(300)).empty());
    // The build without the check starts the saver all the same.
    EXPECT_EQ(WinSaverMain(win, kEmberfallNoApps, "/s"), 1);
    EXPECT_FALSE(WaitForStart(std::chrono::seconds(10)).empty());
}

TEST_F(DesktopLaunch, AFlagThatAKilledRunLeftDoesNotStopTheNextStart) {
    // A saver of a name no other process has, so that runs of this test at
    // the same time, or other tests' savers, are not taken for it.
    const std::string base = "KR" + std::to_string(::getpid() % 100000);
    std::string lower = base;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    LauncherBuild build = kDuskHeronNoApps;
    build.baseName = base.c_str();
    fs::copy_file(EMBERFALL_DESKTOP_PROGRAM, folder_.path(lower));
    fs::permissions(folder_.path(lower), fs::perms::owner_all);
    const std::string ini = base + ".INI";
    DesktopWindows win(folder_.dir().string(), true);
    const std::string flagged = "[win_settings]\r\nrunning=y\r\n";
    folder_.Put(ini, flagged);
    EXPECT_EQ(WinSaverMain(win, build, "/s"), 1);
    std::vector<std::string> first = WaitForStart(std::chrono::seconds(10));
    ASSERT_FALSE(first.empty()) << "the saver did not start";
    EXPECT_EQ(folder_.Get(ini), "[win_settings]\r\nrunning=n\r\n");

    // While its program runs, the flag it set holds the next start back.
    fs::remove(folder_.path("STARTED.TXT"));
    folder_.Put(ini, flagged);
    EXPECT_EQ(WinSaverMain(win, build, "/s"), 0);
    EXPECT_TRUE(WaitForStart(std::chrono::milliseconds(300)).empty());

    // Killed, it leaves the flag set; the launcher starts it again.
    ::kill(std::stoi(first[0]), SIGKILL);
    for (int i = 0; i < 500 && DesktopWindows::ProcessesNamed(lower) > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(folder_.Get(ini), flagged);
    EXPECT_EQ(WinSaverMain(win, build, "/s"), 1);
    EXPECT_FALSE(WaitForStart(std::chrono::seconds(10)).empty()) << "not started after the kill";
}

TEST_F(DesktopLaunch, AFolderWithABlankStartsTheSaverFoundThereNotAProgramBesideIt) {
    folder_.Put("Saver", "#!/bin/sh\ntouch WRONG\n", 0755);
    fs::create_directory(folder_.path("Saver Folder"));
    fs::copy_file(EMBERFALL_DESKTOP_PROGRAM, folder_.path("Saver Folder/heron"));
    fs::permissions(folder_.path("Saver Folder/heron"), fs::perms::owner_all);
    DesktopWindows win(folder_.path("Saver Folder").string(), true);
    EXPECT_EQ(WinSaverMain(win, kDuskHeronNoApps, "/s"), 1);
    std::vector<std::string> lines = WaitForStart(std::chrono::seconds(10), "Saver Folder/");
    ASSERT_FALSE(lines.empty()) << "the saver did not start";
    const std::string dir = fs::canonical(folder_.path("Saver Folder")).string();
    EXPECT_EQ(lines, (std::vector<std::string>{lines[0], dir, "--drive", dir, "--", "-t0", "-m1",
                                               "-p0", "-s", "-S0", "-t0", "-m1"}));
    EXPECT_FALSE(folder_.Has("WRONG"));
}

TEST_F(DesktopLaunch, TheStartedSaverKeepsNoneOfTheLaunchersStreams) {
    // A caller that reads the launcher's output through pipes sees their end
    // when the launcher ends, while the saver still runs.
    fs::copy_file(EMBERFALL_DESKTOP_PROGRAM, folder_.path("heron"));
    fs::permissions(folder_.path("heron"), fs::perms::owner_all);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string drive = folder_.dir().string();
    std::vector<std::string> line{EMBERFALL_WINSAVER, "--headless", "--drive", drive, "/s"};
    std::vector<char*> argv;
    for (std::string& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t launcher = 0;
    ASSERT_EQ(::posix_spawn(&launcher, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    children_.push_back(launcher);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ended = ::read(out[0], buf, sizeof buf) <= 0;
    }
    ::close(out[0]);
    std::vector<std::string> lines = WaitForStart(std::chrono::seconds(10));
    ASSERT_FALSE(lines.empty()) << "the saver did not start";
    EXPECT_TRUE(ended) << "the launcher's output stayed open";
    EXPECT_EQ(::kill(std::stoi(lines[0]), 0), 0) << "the saver ended";
    for (int fd = 0; fd <= 2; ++fd) {
        EXPECT_EQ(fs::read_symlink("/proc/" + lines[0] + "/fd/" + std::to_string(fd)), "/dev/null");
    }
}

TEST(DesktopLaunchPath, APathEntryTooLongForTheBufferIsSkippedNotCut) {
    // Cut to 243 characters the first entry would name the folder WRONG, which
    // holds an `ember` the user never listed.
    TempFolder folder;
    folder.Put("WRONG/ember", "#!/bin/sh\n", 0755);
    folder.Put("RIGHT/ember", "#!/bin/sh\n", 0755);
    std::string longEntry = folder.path("WRONG").string();
    while (longEntry.size() < 243) longEntry += "/.";
    longEntry = longEntry.substr(0, 243) + "/NOSUCH";
    ASSERT_TRUE(fs::exists(longEntry.substr(0, 243) + "/ember"));
    const char* oldPath = ::getenv("PATH");
    const std::string saved = oldPath != nullptr ? oldPath : "";
    ::setenv("PATH", (longEntry + ":" + folder.path("RIGHT").string()).c_str(), 1);
    TempFolder windowsDir;
    DesktopWindows win(windowsDir.dir().string(), true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinSaverMain(win, kEmberfall, "/c"), 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    ::setenv("PATH", saved.c_str(), 1);
    // The settings request cleared the flag in the INI file beside the copy found.
    EXPECT_EQ(folder.Get("RIGHT/EMBER.INI"), "[win_settings]\r\nrunning=n\r\n");
    EXPECT_FALSE(folder.Has("WRONG/EMBER.INI"));
}

}  // namespace
}  // namespace winsaver
