// The SDL window host on SDL's dummy video and audio drivers (no display
// needed): it runs a program on the real clock, plays its script, presents,
// turns a first SIGTERM into one ESC and a second into the end of the run
// (asked of the program, then made when it does not end). Without any display
// it fails with one message that names the displays it tried and points to
// --headless. The dummy driver can save every picture presented as a BMP file:
// counted, they show that a still picture is not presented again, and the last
// one is the window's pixels at the largest scale up to --scale that fits the
// desktop.
#include "platform/host/sdl_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/png_writer.h"
#include "platform/machine.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;
using emberfall::testsupport::ScopedEnv;

// Draws, sounds a tone, then asks to be ended by SIGTERM: the one ESC that
// comes for it is taken as a program asking for a password would, and the
// wait for the answer gets the script's key, not another ESC. A second SIGTERM
// asks the program to end now, with ESC.
int EndedBySignals(Machine& m, int, char**) {
    Regs r;
    r.ax = 0x0012;
    m.Int(0x10, r);
    m.Write8(0xA000, 0, 0xFF);
    m.runtime.sound(440);
    m.runtime.delay(50);
    m.runtime.nosound();
    std::printf("real=%d ", m.clock.IsVirtual() ? 0 : 1);
    std::raise(SIGTERM);
    while (m.runtime.getch() != 0x1B) {
    }
    std::printf("asked end=%d ", m.EndRequested() ? 1 : 0);
    std::printf("%s ", m.runtime.getch() == 'a' ? "answered" : "cancelled");
    std::raise(SIGTERM);
    while (m.runtime.getch() != 0x1B) {
    }
    std::printf("ended end=%d", m.EndRequested() ? 1 : 0);
    return 0;
}

// Asked to end twice, goes on all the same.
int IgnoresTheEnd(Machine& m, int, char**) {
    std::raise(SIGTERM);
    std::raise(SIGTERM);
    for (;;) m.runtime.getch();
}

TEST(SdlHost, RunsOnDummyDriversAndTurnsSigtermsIntoAnAskAndAnEnd) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    const emberfall::testsupport::TempFolder folder;
    std::string snapshot = folder.path("sdl_host_test.png").string();
    std::string script = folder.path("answer.txt").string();
    std::ofstream(script) << "at 1500 key A\n";
    RunResult r = RunHost({"--scale", "1", "--timeout", "10000", "--snapshot", snapshot.c_str(),
                           "--script", script.c_str()},
                          EndedBySignals, "HOSTTEST", &CreateSdlHost);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "real=1 asked end=0 answered ended end=1");
    std::string error;
    std::optional<Picture> p = ReadPng(snapshot, &error);
    ASSERT_TRUE(p.has_value()) << error;
    EXPECT_EQ(p->width, 640);
    EXPECT_EQ(p->At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(p->At(8, 0), 0u);
}

TEST(SdlHost, AProgramThatDoesNotEndWhenToldIsEnded) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    RunResult r = RunHost({"--timeout", "20000"}, IgnoresTheEnd, "HOSTTEST", &CreateSdlHost);
    EXPECT_EQ(r.code, 128 + SIGTERM);
    EXPECT_EQ(r.err, "hosttest: ended by signal 15: the program did not end when asked\n");
}

int WaitForEsc(Machine& m, int, char**) {
    while (m.runtime.getch() != 0x1B) {
    }
    return 6;
}

TEST(SdlHost, PlaysItsScriptOnTheRealClock) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    std::string script = ::testing::TempDir() + "sdl_host_test_script.txt";
    std::ofstream(script) << "at 100 key A\nat 200 key ESC\n";
    RunResult r = RunHost({"--fullscreen", "--timeout", "10000", "--script", script.c_str()},
                          WaitForEsc, "HOSTTEST", &CreateSdlHost);
    EXPECT_EQ(r.code, 6) << r.err;
    fs::remove(script);
}

TEST(SdlHost, NoDisplayIsOneClearMessageNamingTheDisplaysTried) {
    // No X server answers on display 97 of this machine's tests.
    const struct {
        const char* driver;   // SDL_VIDEODRIVER
        const char* display;  // DISPLAY
        const char* why;      // in the parentheses
    } cases[] = {
        {nullptr, nullptr, "tried the console; DISPLAY and WAYLAND_DISPLAY are not set"},
        {nullptr, ":97", "tried X display \":97\", the console; WAYLAND_DISPLAY is not set"},
        {"x11", ":97", "SDL_VIDEODRIVER=x11, X display \":97\": "},
    };
    for (const auto& c : cases) {
        ScopedEnv video("SDL_VIDEODRIVER", c.driver);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        RunResult r = RunHost({"--timeout", "2000"}, WaitForEsc, "HOSTTEST", &CreateSdlHost);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind(std::string("hosttest: cannot open a display (") + c.why, 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find("); use --headless to run without one\n"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A picture, mostly still: drawn, left alone, one byte changed, left alone.
int StillThenOneChange(Machine& m, int, char**) {
    Regs r;
    r.ax = 0x0012;
    m.Int(0x10, r);
    for (uint16_t i = 0; i < 80 * 40; ++i) m.Write8(0xA000, i, static_cast<uint8_t>(i * 7));
    m.runtime.delay(400);
    m.Write8(0xA000, 80 * 300 + 3, 0x0F);
    m.runtime.delay(400);
    return 0;
}

// A BMP file as the dummy driver writes it (24 or 32 bits a pixel, rows
// bottom-up unless the height is negative), as 0x00RRGGBB pixels.
std::optional<Picture> ReadBmp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    auto u32 = [&b](size_t at) {
        return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    const uint32_t data = u32(10);
    const auto width = static_cast<int32_t>(u32(18));
    const auto height = static_cast<int32_t>(u32(22));
    const int bytes = (b[28] | b[29] << 8) / 8;
    if (bytes != 3 && bytes != 4) return std::nullopt;
    const int rows = height < 0 ? -height : height;
    const size_t pitch = (static_cast<size_t>(width) * static_cast<size_t>(bytes) + 3) / 4 * 4;
    if (b.size() < data + pitch * static_cast<size_t>(rows)) return std::nullopt;
    Picture p;
    p.width = width;
    p.height = rows;
    p.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
    for (int y = 0; y < rows; ++y) {
        const size_t row = data + pitch * static_cast<size_t>(height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* px = &b[row + static_cast<size_t>(x * bytes)];
            p.rgb[static_cast<size_t>(y * width + x)] =
                static_cast<uint32_t>(px[2] << 16 | px[1] << 8 | px[0]);
        }
    }
    return p;
}

TEST(SdlHost, PresentsAStillPictureOnceAndTheWindowIsThePictureAtAScaleThatFits) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    ScopedEnv save("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1");
    // The dummy driver's desktop is 1024 x 768: at scale 2 the window would not
    // fit, so it gets the largest scale that does (the larger ones are tried
    // on a larger X server in own_window_test).
    const struct {
        const char* scale;
        int s;
    } cases[] = {{"1", 1}, {"2", 1}};
    for (const auto& [scale, s] : cases) {
        emberfall::testsupport::TempFolder folder;
        const fs::path before = fs::current_path();
        fs::current_path(folder.dir());  // the dummy driver saves here
        const std::string snapshot = (folder.dir() / "shown.png").string();
        RunResult r =
            RunHost({"--scale", scale, "--timeout", "10000", "--snapshot", snapshot.c_str()},
                    StillThenOneChange, "HOSTTEST", &CreateSdlHost);
        fs::current_path(before);
        ASSERT_EQ(r.code, 0) << r.err;

        std::vector<fs::path> frames;
        for (const auto& e : fs::directory_iterator(folder.dir())) {
            if (e.path().extension() == ".bmp") frames.push_back(e.path());
        }
        std::sort(frames.begin(), frames.end());
        // 0.8 s at 60 pictures a second would be 48; the picture changed twice
        // (the first picture, one byte), and the window may be redrawn whole
        // once more when it is shown or resized.
        EXPECT_GE(frames.size(), 2u) << "scale " << scale;
        EXPECT_LE(frames.size(), 5u) << "scale " << scale;
        ASSERT_FALSE(frames.empty());

        std::string error;
        const std::optional<Picture> want = ReadPng(snapshot, &error);
        ASSERT_TRUE(want.has_value()) << error;
        const std::optional<Picture> got = ReadBmp(frames.back());
        ASSERT_TRUE(got.has_value()) << frames.back();
        ASSERT_EQ(got->width, want->width * s);
        ASSERT_EQ(got->height, want->height * s);
        int wrong = 0;
        for (int y = 0; y < got->height; ++y) {
            for (int x = 0; x < got->width; ++x) {
                if (got->At(x, y) != want->At(x / s, y / s)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "scale " << scale;
    }
}

// A still picture in the 350-line mode.
int StillIn350Lines(Machine& m, int, char**) {
    Regs r;
    r.ax = 0x0010;
    m.Int(0x10, r);
    for (uint16_t i = 0; i < 80 * 350; i += 3) m.Write8(0xA000, i, static_cast<uint8_t>(i * 5));
    m.runtime.delay(300);
    return 0;
}

TEST(SdlHost, AspectShowsThePictureAtFourByThree) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    ScopedEnv save("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1");
    emberfall::testsupport::TempFolder folder;
    const fs::path before = fs::current_path();
    fs::current_path(folder.dir());
    const std::string snapshot = (folder.dir() / "shown.png").string();
    RunResult r = RunHost({"--aspect", "--scale", "1", "--timeout", "10000", "--renderer",
                           "surface", "--snapshot", snapshot.c_str()},
                          StillIn350Lines, "HOSTTEST", &CreateSdlHost);
    fs::current_path(before);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<fs::path> frames;
    for (const auto& e : fs::directory_iterator(folder.dir())) {
        if (e.path().extension() == ".bmp") frames.push_back(e.path());
    }
    std::sort(frames.begin(), frames.end());
    ASSERT_FALSE(frames.empty());
    std::string error;
    const std::optional<Picture> want = ReadPng(snapshot, &error);
    ASSERT_TRUE(want.has_value()) << error;
    ASSERT_EQ(want->height, 350);
    const std::optional<Picture> got = ReadBmp(frames.back());
    ASSERT_TRUE(got.has_value());
    // The window is 640 x 480; window row y shows picture line y * 350 / 480.
    ASSERT_EQ(got->width, 640);
    ASSERT_EQ(got->height, 480);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) wrong += got->At(x, y) != want->At(x, y * 350 / 480) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace platform::host
