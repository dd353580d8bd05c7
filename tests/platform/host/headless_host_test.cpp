// Whole headless runs: scripted keys, mouse and serial bytes reach the program
// through the virtual PC's own units, drive C: is the executable's folder, and
// snapshots show the picture at their moment, also after exit or a timeout.
#include "platform/host/headless_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/png_writer.h"
#include "platform/machine.h"
#include "tests/support/run_program.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

class HeadlessRun : public ::testing::Test {
  protected:
    // One folder per test: CTest runs tests side by side.
    std::string dir_ = ::testing::TempDir() + "headless_host_test_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string WriteScript(const std::string& text) {
        std::string path = dir_ + "script.txt";
        std::ofstream(path) << text;
        return path;
    }
};

// Prints each character getch returns (hex) with the tens of milliseconds it came
// at, until ESC.
int PrintKeys(Machine& m, int, char**) {
    for (;;) {
        int c = m.runtime.getch();
        std::printf("%02X@%llu ", c, static_cast<unsigned long long>(m.clock.NowUs() / 10000 * 10));
        if (c == 0x1B) return 0;
    }
}

TEST_F(HeadlessRun, ScriptedKeysArriveInOrderAtTheirTimes) {
    std::string script = WriteScript(
        "at 90 key ESC\n"
        "at 10 type Hi\n"
        "at 50 key F1\n"
        "at 50 key Shift+TAB\n"
        "at 70 key Alt+X\n");
    RunResult r =
        RunHost({"--headless", "--timeout", "1000", "--script", script.c_str()}, PrintKeys);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "48@10 69@20 00@50 3B@50 00@50 0F@50 00@70 2D@70 1B@90 ");
}

// Mouse position and buttons through interrupt 33h, before and after the script's
// motion; ends on a key.
int PrintMouse(Machine& m, int, char**) {
    Regs r;
    r.ax = 0x0012;
    m.Int(0x10, r);
    r = Regs{};
    m.Int(0x33, r);
    std::printf("installed=%d", r.ax == 0xFFFF ? 1 : 0);
    if (r.ax != 0xFFFF) return 0;
    Regs before;
    before.ax = 3;
    m.Int(0x33, before);
    m.runtime.getch();
    Regs after;
    after.ax = 3;
    m.Int(0x33, after);
    std::printf(" dx=%d dy=%d buttons=%d", after.cx - before.cx, after.dx - before.dx, after.bx);
    return 0;
}

TEST_F(HeadlessRun, ScriptedMouseMovesTheDriversPointer) {
    std::string script = WriteScript(
        "at 10 mouse move 16 32\n"
        "at 20 mouse down left\n"
        "at 25 mouse down right\n"
        "at 27 mouse up right\n"
        "at 30 key SPACE\n");
    RunResult r =
        RunHost({"--headless", "--timeout", "1000", "--script", script.c_str()}, PrintMouse);
    EXPECT_EQ(r.code, 0) << r.err;
    // The driver's default ratios: 8 mickeys per 8 pixels across, 16 down.
    EXPECT_EQ(r.out, "installed=1 dx=16 dy=16 buttons=1");

    r = RunHost({"--headless", "--no-mouse"}, PrintMouse);
    EXPECT_EQ(r.out, "installed=0");
}

// Serial port bases in the BIOS data area at start, then the bytes COM2 receives.
int PrintSerial(Machine& m, int, char**) {
    for (uint16_t off = 0; off < 8; off += 2) std::printf("%04X ", m.Read16(0x40, off));
    for (int n = 0; n < 2;) {
        if ((m.In(0x2FD) & 0x01) != 0) {
            std::printf("%02X ", m.In(0x2F8));
            ++n;
        } else {
            m.runtime.delay(1);
        }
    }
    return 0;
}

TEST_F(HeadlessRun, ScriptedSerialBytesReachAPortPresentFromPowerOn) {
    std::string script = WriteScript("at 10 serial 2 0x41\nat 20 serial 2 66\n");
    RunResult r =
        RunHost({"--headless", "--serial", "4", "--timeout", "1000", "--script", script.c_str()},
                PrintSerial);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0000 02F8 0000 02E8 41 42 ");
}

int WriteToDriveC(Machine& m, int, char**) {
    DosFile* f = m.runtime.fopen("C:\\HOSTTEST.TXT", "w");
    if (f == nullptr) return 1;
    m.runtime.fputs("drive C\n", f);
    m.runtime.fclose(f);
    return 0;
}

TEST_F(HeadlessRun, DriveCIsTheExecutablesFolder) {
    RunResult r = RunHost({"--headless"}, WriteToDriveC);
    ASSERT_EQ(r.code, 0) << r.err;
    fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
    fs::path written;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "HOSTTEST.TXT") written = e.path();
    }
    ASSERT_FALSE(written.empty());
    std::ifstream in(written, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "drive C\r\n");
    in.close();
    fs::remove(written);
}

// 640 x 480 in 16 colours; white bytes go into all four planes at the row-0
// bytes 0, then (after 20 ms) 1. How the run ends comes from argv[1].
int DrawTwoSteps(Machine& m, int argc, char** argv) {
    Regs r;
    r.ax = 0x0012;
    m.Int(0x10, r);
    m.Write8(0xA000, 0, 0xFF);
    m.Sleep(20'000);
    m.Write8(0xA000, 1, 0xFF);
    std::string end = argc > 1 ? argv[1] : "";
    if (end == "exit") m.runtime.exit(4);
    if (end == "hang") {
        for (;;) m.Sleep(1000);
    }
    return 0;
}

TEST_F(HeadlessRun, SnapshotsShowThePictureOfTheirMoment) {
    std::string early = dir_ + "early.png";
    std::string script = WriteScript("at 10 snapshot " + early + "\n");
    const struct {
        const char* end;
        int code;
    } cases[] = {{"return", 0}, {"exit", 4}, {"hang", 3}};
    for (const auto& c : cases) {
        std::string final = dir_ + c.end + ".png";
        RunResult r = RunHost({"--headless", "--timeout", "100", "--script", script.c_str(),
                               "--snapshot", final.c_str(), c.end},
                              DrawTwoSteps);
        EXPECT_EQ(r.code, c.code) << c.end << ": " << r.err;
        std::string error;
        std::optional<Picture> e = ReadPng(early, &error);
        std::optional<Picture> f = ReadPng(final, &error);
        ASSERT_TRUE(e && f) << c.end << ": " << error;
        EXPECT_EQ(e->width, 640);
        EXPECT_EQ(e->height, 480);
        EXPECT_EQ(e->At(7, 0), 0xFFFFFFu) << c.end;
        EXPECT_EQ(e->At(8, 0), 0u) << c.end;
        EXPECT_EQ(f->At(15, 0), 0xFFFFFFu) << c.end;
        EXPECT_EQ(f->At(16, 0), 0u) << c.end;
        EXPECT_EQ(f->At(0, 1), 0u) << c.end;
        fs::remove(early);
    }
}

// Black 640 x 480 with the mouse pointer shown for the first 20 ms only.
int ShowPointerAWhile(Machine& m, int, char**) {
    Regs r;
    r.ax = 0x0012;
    m.Int(0x10, r);
    for (uint16_t function : {uint16_t{0}, uint16_t{1}, uint16_t{2}}) {  // reset, show, hide
        Regs call;
        call.ax = function;
        m.Int(0x33, call);
        m.Sleep(20'000);
    }
    return 0;
}

TEST_F(HeadlessRun, SnapshotsShowThePointerWhileTheProgramShowsIt) {
    std::string shown = dir_ + "shown.png";
    std::string hidden = dir_ + "hidden.png";
    std::string script =
        WriteScript("at 30 snapshot " + shown + "\nat 50 snapshot " + hidden + "\n");
    RunResult r = RunHost({"--headless", "--script", script.c_str()}, ShowPointerAWhile);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string error;
    std::optional<Picture> with = ReadPng(shown, &error);
    std::optional<Picture> without = ReadPng(hidden, &error);
    ASSERT_TRUE(with && without) << error;
    auto lit = [](const Picture& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) n += p.At(x, y) != 0 ? 1 : 0;
        }
        return n;
    };
    // The driver starts its pointer at the middle of the screen.
    EXPECT_GT(lit(*with, 312, 232, 344, 264), 0);
    EXPECT_EQ(lit(*with, 0, 0, 640, 480), lit(*with, 312, 232, 344, 264));
    EXPECT_EQ(lit(*without, 0, 0, 640, 480), 0);
}

TEST_F(HeadlessRun, SnapshotThatCannotBeWrittenFailsTheRun) {
    std::string script = WriteScript("at 10 snapshot /nonexistent/early.png\n");
    RunResult r = RunHost({"--headless", "--script", script.c_str()}, DrawTwoSteps);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("hosttest: cannot write /nonexistent/early.png"), std::string::npos)
        << r.err;

    r = RunHost({"--headless", "--snapshot", "/nonexistent/final.png", "exit"}, DrawTwoSteps);
    EXPECT_EQ(r.code, 4);  // the program's own failure code stands
    EXPECT_NE(r.err.find("hosttest: cannot write /nonexistent/final.png"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace platform::host
