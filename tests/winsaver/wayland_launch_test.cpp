// The launcher on a Wayland session, under a private headless sway: swayidle
// with a short timeout runs `winsaver-emberfall /s`, which starts the real
// saver as an overlay (--overlay), unless a process of the app list runs; the
// win list sees Wayland windows through the compositor's window list, and
// --describe says so. Skipped when sway or swayidle is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/desktop_windows.h"
#include "tests/support/child_process.h"
#include "tests/support/sway_server.h"
#include "tests/support/temp_folder.h"

namespace winsaver {
namespace {

using emberfall::testsupport::ChildProcess;
using emberfall::testsupport::OnPath;
using emberfall::testsupport::RunCommand;
using emberfall::testsupport::SwayServer;
using emberfall::testsupport::TempFolder;
using platform::host::DesktopWindows;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The command line of a running process whose arguments name `folder`, with
// its arguments joined by blanks.
std::optional<std::string> ProcessNaming(const std::string& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char& c : line) c = c == '\0' ? ' ' : c;
        if (line.find(folder) != std::string::npos && line.find("winsaver") == std::string::npos &&
            line.find("swayidle") == std::string::npos &&
            line.find("emberkeeper") == std::string::npos) {
            return line;
        }
    }
    return std::nullopt;
}

class WaylandLaunch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!sway_.ok()) GTEST_SKIP() << sway_.error();
    }
    SwayServer sway_{640, 480};
};

TEST_F(WaylandLaunch, SwayidleStartsTheOverlayUnlessAListedProcessRuns) {
    if (!OnPath("swayidle") || !OnPath("wtype")) {
        GTEST_SKIP() << "swayidle or wtype is not installed (tools/setup.sh installs them)";
    }
    const struct {
        bool listedProcess;  // a process of the app list runs
    } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        TempFolder drive;
        fs::copy_file(EMBERFALL_EMBER, drive.path("ember"));  // a link is not taken for a file
        std::optional<ChildProcess> keeper;
        if (c.listedProcess) {
            fs::copy_file("/bin/sleep", drive.path("emberkeeper"));
            keeper.emplace(std::vector<std::string>{drive.path("emberkeeper").string(), "60"});
            std::ofstream(drive.path("EMBER.INI"), std::ios::binary)
                << "[disturb_not]\r\napp=emberkeeper\r\n";
        }
        const std::string launch =
            std::string(EMBERFALL_EMBERFALL_LAUNCHER) + " --drive " + drive.dir().string() + " /s";
        ChildProcess idle({"swayidle", "-w", "timeout", "1", launch});

        // The saver's own record says it runs, and it was started as an overlay.
        std::optional<std::string> saver;
        for (int i = 0; i < (c.listedProcess ? 12 : 40) && !saver; ++i) {
            std::this_thread::sleep_for(250ms);
            const std::optional<std::string> ini = drive.Get("EMBER.INI");
            if (ini && ini->find("running=y") != std::string::npos)
                saver = ProcessNaming(drive.dir());
        }
        ::kill(idle.pid(), SIGTERM);
        EXPECT_TRUE(idle.Wait(5s).has_value());
        if (c.listedProcess) {
            EXPECT_FALSE(saver.has_value()) << *saver;
            continue;
        }
        ASSERT_TRUE(saver.has_value());
        EXPECT_NE(saver->find(" --overlay -- "), std::string::npos) << *saver;
        // ESC ends it, in order.
        bool ended = false;
        for (int i = 0; i < 5 && !ended; ++i) {
            RunCommand({"wtype", "-s", "300", "-k", "Escape"});
            for (int j = 0; j < 40 && !ended; ++j) {
                std::this_thread::sleep_for(50ms);
                const std::optional<std::string> ini = drive.Get("EMBER.INI");
                ended = ini && ini->find("\r\nrunning=n\r\n") != std::string::npos &&
                        !ProcessNaming(drive.dir());
            }
        }
        EXPECT_TRUE(ended);
    }
}

TEST_F(WaylandLaunch, TheWinListSeesWaylandWindows) {
    DesktopWindows windows(".", true);
    EXPECT_EQ(windows.FindWindow(nullptr, "Emberfall keep-away"), 0);
    {
        ChildProcess window({EMBERFALL_WAYLAND_CLIENT, "--title", "Emberfall keep-away"});
        ASSERT_EQ(window.ReadLine(10s), "ready");
        EXPECT_NE(windows.FindWindow(nullptr, "Emberfall keep-away"), 0);
        EXPECT_EQ(windows.FindWindow(nullptr, "Emberfall keep"), 0);
    }
    // Gone with its client.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = windows.FindWindow(nullptr, "Emberfall keep-away") == 0;
        if (!gone) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone);

    const auto describe = RunCommand({EMBERFALL_EMBERFALL_LAUNCHER, "--describe"});
    EXPECT_EQ(describe.out,
              "Emberfall\nSCRNSAVE :Emberfall\n"
              "win list: Wayland windows, from the compositor's window list\n");
}

}  // namespace
}  // namespace winsaver
