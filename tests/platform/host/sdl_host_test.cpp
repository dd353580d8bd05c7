// The SDL window host on SDL's dummy video and audio drivers (no display needed):
// it runs a program on the real clock, plays its script, presents, and turns
// SIGTERM into ESC, repeated while the program runs on. Without any display it
// fails with one message that points to --headless.
#include "platform/host/sdl_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/host/png_writer.h"
#include "platform/machine.h"
#include "tests/support/run_program.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and restores them after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Draws, sounds a tone, then asks to be ended by SIGTERM and reports the ESC keys
// that arrive for it; the first ESC is ignored, as a program asking for a
// password would.
int EndedBySignal(Machine& m, int, char**) {
    Regs r;
    r.ax = 0x0012;
    m.Int(0x10, r);
    m.Write8(0xA000, 0, 0xFF);
    m.runtime.sound(440);
    m.runtime.delay(50);
    m.runtime.nosound();
    std::printf("real=%d ", m.clock.IsVirtual() ? 0 : 1);
    std::raise(SIGTERM);
    uint64_t firstUs = 0;
    for (int escapes = 0; escapes < 2;) {
        int c = m.runtime.getch();
        if (c != 0x1B) continue;
        if (++escapes == 1) {
            firstUs = m.clock.NowUs();
        } else {
            std::printf("again after %s",
                        m.clock.NowUs() - firstUs >= 400'000 ? "a pause" : "no pause");
        }
    }
    return 0;
}

TEST(SdlHost, RunsOnDummyDriversAndTurnsSigtermIntoEsc) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    std::string snapshot = ::testing::TempDir() + "sdl_host_test.png";
    RunResult r = RunHost({"--scale", "1", "--timeout", "10000", "--snapshot", snapshot.c_str()},
                          EndedBySignal, "HOSTTEST", &CreateSdlHost);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "real=1 again after a pause");
    std::string error;
    std::optional<Picture> p = ReadPng(snapshot, &error);
    ASSERT_TRUE(p.has_value()) << error;
    EXPECT_EQ(p->width, 640);
    EXPECT_EQ(p->At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(p->At(8, 0), 0u);
    fs::remove(snapshot);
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

TEST(SdlHost, NoDisplayIsOneClearMessage) {
    ScopedEnv video("SDL_VIDEODRIVER", nullptr);
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    RunResult r = RunHost({"--timeout", "2000"}, WaitForEsc, "HOSTTEST", &CreateSdlHost);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("hosttest: cannot open a display (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("use --headless to run without one\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
}  // namespace platform::host
