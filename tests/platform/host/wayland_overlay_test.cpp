// The --overlay host under a private headless sway: the picture on every
// output (grim's screenshots) against the headless snapshot of the same
// program shown at 4:3, outputs added while it runs, a window opened under
// it, keys typed with wtype and pointer motion reaching the saver; and under
// headless weston, which keeps no layers, the full-screen window instead.
// Skipped when the compositor is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/picture.h"
#include "platform/host/png_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/shown_picture.h"
#include "tests/support/sway_server.h"
#include "tests/support/temp_folder.h"

namespace platform::host {
namespace {

using emberfall::testsupport::ChildProcess;
using emberfall::testsupport::OnPath;
using emberfall::testsupport::RunCommand;
using emberfall::testsupport::ShownAtFourByThree;
using emberfall::testsupport::ShownInLayout;
using emberfall::testsupport::SwayServer;
using emberfall::testsupport::TempFolder;
using namespace std::chrono_literals;

struct Size {
    int width, height;
};

class Overlay : public ::testing::Test {
  protected:
    // sway with its first output at size; nothing runs when it cannot start.
    bool StartSway(Size size) {
        sway_.emplace(size.width, size.height);
        return sway_->ok();
    }

    // The still picture's headless snapshot in `mode`.
    Picture Headless(const char* mode) {
        const std::string png = folder_.path(std::string("headless-") + mode + ".png").string();
        ChildProcess run({EMBERFALL_STILL_PICTURE, "--headless", "--timeout", "2000", "--drive",
                          folder_.dir().string(), "--snapshot", png, mode});
        EXPECT_EQ(run.Wait(60s), 3);  // stopped by --timeout, picture written
        std::string error;
        std::optional<Picture> p = ReadPng(png, &error);
        EXPECT_TRUE(p.has_value()) << error;
        if (!p) return Picture{};
        // A picture of all 16 colours, so that a blank output cannot pass for it.
        std::set<uint32_t> colours(p->rgb.begin(), p->rgb.end());
        EXPECT_EQ(colours.size(), 16u) << mode;
        return *p;
    }

    // grim's picture of an output.
    std::optional<Picture> Shot(const std::string& output) {
        const std::string png = folder_.path("shot-" + output + ".png").string();
        if (!sway_->Screenshot(output, png)) return std::nullopt;
        std::string error;
        return ReadPng(png, &error);
    }

    // Waits (up to limit) until the output shows want; false, with the
    // pictures kept for a look, when it never does.
    bool Shows(const std::string& output, const Picture& want, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        std::optional<Picture> got;
        do {
            got = Shot(output);
            if (got && *got == want) return true;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < until);
        // Kept outside the test's folder, for a look.
        const std::string keep =
            (std::filesystem::temp_directory_path() / ("emberfall-overlay-" + output)).string();
        std::string error;
        if (got) WritePng(keep + "-ACTUAL.png", *got, &error);
        WritePng(keep + "-EXPECTED.png", want, &error);
        std::fprintf(stderr, "%s: pictures in %s-*.png\n", output.c_str(), keep.c_str());
        return false;
    }

    // An overlay run of the still picture; "drawn" once it has drawn.
    std::unique_ptr<ChildProcess> StartStill(const char* mode,
                                             std::vector<std::string> extra = {}) {
        std::vector<std::string> args{EMBERFALL_STILL_PICTURE, "--overlay", "--drive",
                                      folder_.dir().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.emplace_back(mode);
        auto run = std::make_unique<ChildProcess>(args);
        EXPECT_EQ(run->ReadLine(30s), "drawn");
        return run;
    }

    std::optional<SwayServer> sway_;
    TempFolder folder_;
};

TEST_F(Overlay, ShowsTheHeadlessPictureAtFourByThreeOnEveryOutput) {
    const struct {
        std::vector<Size> outputs;
        const char* mode;
        int outputScale;  // of the first output: its pixels a surface coordinate
    } cases[] = {
        {{{1000, 600}}, "10", 1},               // bars left and right, no whole scale
        {{{1280, 1024}, {640, 480}}, "12", 1},  // scale 2 with bars above and below; scale 1
        {{{1000, 800}}, "10", 2},               // a HiDPI output: drawn at its own pixels
    };
    for (const auto& c : cases) {
        if (!StartSway(c.outputs[0])) GTEST_SKIP() << sway_->error();
        if (c.outputScale != 1)
            sway_->Msg({"output", "HEADLESS-1", "scale", std::to_string(c.outputScale)});
        std::vector<std::string> names{"HEADLESS-1"};
        for (size_t i = 1; i < c.outputs.size(); ++i) {
            names.push_back(sway_->AddOutput(c.outputs[i].width, c.outputs[i].height));
        }
        const Picture want = Headless(c.mode);
        auto run = StartStill(c.mode);
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(Shows(
                names[i], ShownAtFourByThree(want, c.outputs[i].width, c.outputs[i].height), 10s))
                << names[i] << " in mode " << c.mode;
        }
        ::kill(run->pid(), SIGTERM);  // the host's ESC
        EXPECT_EQ(run->Wait(10s), 0);
        sway_.reset();
    }
}

TEST_F(Overlay, CoversOutputsAndWindowsThatComeWhileItRuns) {
    if (!StartSway({800, 600})) GTEST_SKIP() << sway_->error();
    const Picture want = Headless("10");
    auto run = StartStill("10");
    ASSERT_TRUE(Shows("HEADLESS-1", ShownAtFourByThree(want, 800, 600), 10s));

    const std::string second = sway_->AddOutput(1024, 768);
    EXPECT_TRUE(Shows(second, ShownAtFourByThree(want, 1024, 768), 10s));
    // An output turned off goes, with its surface; on again, it is a new one.
    sway_->Msg({"output", second, "disable"});
    sway_->Msg({"output", second, "enable"});
    EXPECT_TRUE(Shows(second, ShownAtFourByThree(want, 1024, 768), 10s));

    // A red window on each output's workspace, opened under the overlay.
    ChildProcess window({EMBERFALL_WAYLAND_CLIENT, "--title", "under the overlay", "ff0000"});
    ASSERT_EQ(window.ReadLine(10s), "ready");
    sway_->Msg({"focus", "output", second});
    ChildProcess other({EMBERFALL_WAYLAND_CLIENT, "--title", "on the second output", "ff0000"});
    ASSERT_EQ(other.ReadLine(10s), "ready");
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(Shows("HEADLESS-1", ShownAtFourByThree(want, 800, 600), 1s));
    EXPECT_TRUE(Shows(second, ShownAtFourByThree(want, 1024, 768), 1s));

    // The keyboard stays the overlay's: a key typed now reaches the program.
    if (OnPath("wtype")) {
        RunCommand({"wtype", "-s", "300", "-k", "Escape"});
        EXPECT_EQ(run->Wait(10s), 0);
    }
}

// The saver itself: ESC typed with wtype ends it in order (running=n), and
// with -m1 so does the first pointer motion, moved by sway's own command.
TEST_F(Overlay, EndsTheSaverOnAKeyAndOnPointerMotion) {
    if (!StartSway({640, 480})) GTEST_SKIP() << sway_->error();
    if (!OnPath("wtype")) GTEST_SKIP() << "wtype is not installed (tools/setup.sh installs it)";
    // A seat without hardware: a virtual pointer gives it one to move.
    ChildProcess pointer({EMBERFALL_WAYLAND_CLIENT, "--pointer"});
    ASSERT_EQ(pointer.ReadLine(10s), "ready");

    const struct {
        const char* what;
        bool key;  // else pointer motion
    } cases[] = {{"ESC", true}, {"motion", false}};
    const std::optional<Picture> desktop = Shot("HEADLESS-1");
    ASSERT_TRUE(desktop.has_value());
    for (const auto& c : cases) {
        TempFolder drive;
        ChildProcess ember({EMBERFALL_EMBER, "--overlay", "--set", "title=n", "--drive",
                            drive.dir().string(), "-t0", "-m1", "-p0", "-s0"});
        // Running once EMBER.INI says so and the overlay is up.
        bool up = false;
        for (int i = 0; i < 400 && !up; ++i) {
            const std::optional<std::string> ini = drive.Get("EMBER.INI");
            const std::optional<Picture> shot = Shot("HEADLESS-1");
            up = ini && ini->find("running=y") != std::string::npos && shot && *shot != *desktop;
            if (!up) std::this_thread::sleep_for(25ms);
        }
        ASSERT_TRUE(up) << c.what;
        std::optional<int> code;
        if (c.key) {
            RunCommand({"wtype", "-s", "300", "-k", "Escape"});
            code = ember.Wait(10s);
        } else {
            // The first move brings the pointer onto the overlay; the next are motion.
            for (int i = 0; i < 20 && !code; ++i) {
                sway_->Msg({"seat", "-", "cursor", "move", "7", "5"});
                code = ember.Wait(250ms);
            }
        }
        EXPECT_EQ(code, 0) << c.what;
        const std::optional<std::string> ini = drive.Get("EMBER.INI");
        ASSERT_TRUE(ini.has_value());
        EXPECT_NE(ini->find("\r\nrunning=n\r\n"), std::string::npos) << c.what;
    }
}

// A compositor without the layer interfaces: weston's headless back end, with
// a runtime folder of its own that WAYLAND_DISPLAY and XDG_RUNTIME_DIR name
// while it lives.
class Weston {
  public:
    Weston() {
        if (!OnPath("weston")) {
            error_ = "weston is not installed (tools/setup.sh installs it)";
            return;
        }
        std::string previousDir = ::getenv("XDG_RUNTIME_DIR") ? ::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", folder_.dir().c_str(), 1);
        ::chmod(folder_.dir().c_str(), 0700);
        weston_.emplace(std::vector<std::string>{"weston", "--backend=headless-backend.so",
                                                 "--socket=emberfall-weston", "--width=800",
                                                 "--height=600", "--use-pixman", "--idle-time=0"});
        for (int i = 0; i < 200 && !ok_; ++i) {
            ok_ = std::filesystem::exists(folder_.path("emberfall-weston"));
            if (!ok_) std::this_thread::sleep_for(25ms);
        }
        if (!ok_) {
            ::setenv("XDG_RUNTIME_DIR", previousDir.c_str(), 1);
            error_ = "weston did not come up";
            return;
        }
        std::this_thread::sleep_for(300ms);  // its shell's first frame
        previousDir_ = previousDir;
        ::setenv("WAYLAND_DISPLAY", "emberfall-weston", 1);
    }
    ~Weston() {
        if (weston_) ::kill(weston_->pid(), SIGTERM);
        weston_.reset();
        if (ok_) {
            ::setenv("XDG_RUNTIME_DIR", previousDir_.c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
        }
    }
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

  private:
    TempFolder folder_;
    std::optional<ChildProcess> weston_;
    bool ok_ = false;
    std::string error_;
    std::string previousDir_;
};

TEST(OverlayWithoutLayers, SaysSoAndShowsAFullScreenWindow) {
    Weston weston;
    if (!weston.ok()) GTEST_SKIP() << weston.error();
    TempFolder drive;
    ChildProcess run({"/bin/sh", "-c",
                      std::string("exec ") + EMBERFALL_STILL_PICTURE + " --overlay --drive " +
                          drive.dir().string() + " 12 2>&1"});
    EXPECT_EQ(run.ReadLine(30s),
              "still: --overlay: the compositor keeps no layers over its windows; a full-screen "
              "window on the current output instead");
    EXPECT_EQ(run.ReadLine(30s), "drawn");
    ::kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.Wait(10s), 0);
}

// --scale N: every picture pixel N x N output pixels, centred; a scale that
// does not fit gives way to the largest that does.
TEST_F(Overlay, ShowsTheWholeNumberScaleAsked) {
    if (!StartSway({1400, 800})) GTEST_SKIP() << sway_->error();
    const Picture want = Headless("10");  // 640 x 350
    for (const auto& [asked, shown] : {std::pair{1, 1}, std::pair{3, 2}}) {
        auto run = StartStill("10", {"--scale", std::to_string(asked)});
        const PictureLayout centred{(1400 - 640 * shown) / 2, (800 - 350 * shown) / 2, 640 * shown,
                                    350 * shown, shown};
        const Picture expected = ShownInLayout(want, centred, 1400, 800);
        EXPECT_TRUE(Shows("HEADLESS-1", expected, 10s)) << "--scale " << asked;
        ::kill(run->pid(), SIGTERM);
        EXPECT_EQ(run->Wait(10s), 0);
    }
}

}  // namespace
}  // namespace platform::host
