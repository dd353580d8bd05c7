// The SDL window host on a Wayland compositor without an X server (a private
// headless sway): its window shows the picture, through either renderer and
// full screen, at the largest whole-number scale that fits the size the
// compositor gives it, centred between black bars (grim's screenshot against
// the headless snapshot of the same program). Skipped when sway is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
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
using emberfall::testsupport::ShownAtWholeScale;
using emberfall::testsupport::SwayServer;
using emberfall::testsupport::TempFolder;
using namespace std::chrono_literals;

constexpr int kOutputW = 1280;
constexpr int kOutputH = 720;

TEST(WaylandWindow, ShowsThePictureInAWindowAndFullScreen) {
    // sway's one window takes the whole output (no borders in its config).
    SwayServer sway(kOutputW, kOutputH);
    if (!sway.ok()) GTEST_SKIP() << sway.error();
    TempFolder folder;
    const struct {
        std::vector<std::string> options;
        const char* mode;  // 12: 640 x 480 at scale 1; 10: 640 x 350 at scale 2
    } cases[] = {
        {{}, "12"},
        {{"--renderer", "surface"}, "10"},
        {{"--fullscreen"}, "12"},
        {{"--fullscreen", "--renderer", "gpu"}, "10"},
    };
    for (const auto& c : cases) {
        const std::string what =
            c.mode + std::string(" ") + (c.options.empty() ? "" : c.options[0]);
        const std::string png = folder.path(std::string("headless-") + c.mode + ".png").string();
        ChildProcess headless({EMBERFALL_STILL_PICTURE, "--headless", "--timeout", "2000",
                               "--drive", folder.dir().string(), "--snapshot", png, c.mode});
        EXPECT_EQ(headless.Wait(60s), 3);
        std::string error;
        const std::optional<Picture> picture = ReadPng(png, &error);
        ASSERT_TRUE(picture.has_value()) << error;
        const Picture want = ShownAtWholeScale(*picture, kOutputW, kOutputH);

        std::vector<std::string> args{EMBERFALL_STILL_PICTURE, "--drive", folder.dir().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.mode);
        // SDL's Wayland driver opens its client libraries with dlopen and
        // closes them at quit, so what they keep to the end has no module
        // left to name in a leak report, nor to suppress by: leak checking is
        // off for this child (the overlay's and the X11 window's runs keep it).
        ChildProcess window(args, {"SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(window.ReadLine(30s), "drawn") << what;
        std::optional<Picture> got;
        const std::string shot = folder.path("shot.png").string();
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < until;) {
            got.reset();
            if (sway.Screenshot("HEADLESS-1", shot)) got = ReadPng(shot, &error);
            if (got && *got == want) break;
            std::this_thread::sleep_for(50ms);
        }
        const bool same = got && *got == want;
        EXPECT_TRUE(same) << what;
        if (!same) {
            const std::string keep =
                (std::filesystem::temp_directory_path() / "emberfall-wayland-window").string();
            if (got) WritePng(keep + "-ACTUAL.png", *got, &error);
            WritePng(keep + "-EXPECTED.png", want, &error);
            std::fprintf(stderr, "%s: pictures in %s-*.png\n", what.c_str(), keep.c_str());
        }
        ::kill(window.pid(), SIGTERM);  // ESC for the program, which ends on it
        EXPECT_EQ(window.Wait(10s), 0) << what;
    }
}

}  // namespace
}  // namespace platform::host
