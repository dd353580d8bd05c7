// The window host's decision to present, without a display: on the ticks of a
// refresh clock of the virtual monitor (60 Hz at 640 x 480, 70 Hz in text),
// never while nothing changed, and which rows go (changed ones, the pointer's old
// and new places, all after the window lost its pixels). Also the software
// rasteriser names that keep the window off the accelerated renderer.
#include "platform/host/present_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform::host {
namespace {

class PresentPlanTest : public ::testing::Test {
  protected:
    void Mode(uint16_t mode) {
        Regs r;
        r.ax = mode;
        m.Int(0x10, r);
    }
    void Mouse(uint16_t function) {
        Regs r;
        r.ax = function;
        m.Int(0x33, r);
    }
    // The rows a present at nowUs sends, as "first-last" runs; "no" when none is due.
    std::string At(int64_t nowUs) {
        Vga::LineSet rows;
        if (!plan.Due(m, nowUs, &rows)) return "no";
        std::string runs;
        for (auto [first, end] : LineRuns(rows, m.vga.Height())) {
            if (!runs.empty()) runs += ",";
            runs += std::to_string(first) + "-" + std::to_string(end - 1);
        }
        return runs;
    }

    Machine m;
    PresentPlan plan;
};

TEST_F(PresentPlanTest, OnTheRefreshTicksAndOnlyWhatChanged) {
    Mode(0x12);  // 16.683 ms a frame: ticks at 1000, 17683, 34366, 51049, 67732 ...
    EXPECT_EQ(plan.UsUntilDue(m, 0), 0) << "nothing presented yet";
    EXPECT_EQ(At(1000), "0-479") << "the first present sends everything";
    EXPECT_EQ(plan.UsUntilDue(m, 5000), -1) << "nothing changed: no tick to wake for";
    EXPECT_EQ(At(5000), "no");
    m.vga.WriteMem(10 * 80, 0xFF);
    EXPECT_EQ(plan.UsUntilDue(m, 5000), 12'683);
    EXPECT_EQ(At(17'600), "no") << "before the tick";
    EXPECT_EQ(At(17'900), "10-10") << "a check late for its tick";
    m.vga.WriteMem(11 * 80, 0xFF);
    EXPECT_EQ(plan.UsUntilDue(m, 18'000), 16'366) << "the grid, not the late check, sets the next";
    EXPECT_EQ(At(34'366), "11-11");
    EXPECT_EQ(At(60'000), "no") << "nothing changed";
    m.vga.WriteMem(200 * 80, 1);
    EXPECT_EQ(At(61'000), "no") << "a change after a quiet spell waits for its tick";
    EXPECT_EQ(At(67'732), "200-200");

    plan.Invalidate();  // the window was exposed
    EXPECT_EQ(plan.UsUntilDue(m, 80'000), 4415);
    EXPECT_EQ(At(84'415), "0-479");
}

TEST_F(PresentPlanTest, TextAndMode10hRefreshAt70Hz) {
    for (uint16_t mode : {uint16_t{0x03}, uint16_t{0x10}}) {
        PresentPlan fresh;
        plan = fresh;
        Mode(mode);
        EXPECT_NE(At(0), "no");
        m.vga.WriteMem(mode == 0x03 ? 0x18000 : 0, 'x');
        EXPECT_EQ(At(14'000), "no") << "mode " << mode;
        EXPECT_NE(At(14'400), "no") << "mode " << mode << ": 14.27 ms a frame";
    }
}

TEST_F(PresentPlanTest, ThePointerSendsWhereItWasAndWhereItIs) {
    Mode(0x12);
    Mouse(0x0000);
    EXPECT_EQ(At(0), "0-479");
    Mouse(0x0001);  // shown at the centre, 320, 240
    EXPECT_EQ(At(20'000), "240-255");
    m.mouse.Motion(0, 80);  // 80 mickeys down: 40 pixels
    EXPECT_EQ(At(40'000), "240-255,280-295");
    EXPECT_EQ(At(60'000), "no") << "a pointer that stays put";
    Mouse(0x0002);  // hidden
    EXPECT_EQ(At(80'000), "280-295");
}

TEST_F(PresentPlanTest, AModeChangeSendsTheWholeNewPicture) {
    Mode(0x12);
    At(0);
    Mode(0x90);  // mode 10h, memory kept
    EXPECT_EQ(At(20'000), "0-349");
}

TEST(PictureLayout, WholeScaleOrFourByThreeCentred) {
    const struct {
        bool fourByThree;
        int w, h, outW, outH;
        PictureLayout want;  // x, y, w, h, scale
    } cases[] = {
        {false, 640, 350, 1280, 700, {0, 0, 1280, 700, 2}},
        {false, 640, 350, 1300, 800, {10, 50, 1280, 700, 2}},
        {false, 640, 480, 320, 480, {0, 120, 320, 240, 0}},  // shrunk, its own shape
        {true, 640, 350, 640, 480, {0, 0, 640, 480, 0}},
        {true, 640, 350, 1920, 1080, {240, 0, 1440, 1080, 0}},
        {true, 640, 480, 1920, 1080, {240, 0, 1440, 1080, 0}},
        {true, 640, 480, 1280, 1024, {0, 32, 1280, 960, 2}},  // an exact multiple
        {true, 640, 350, 400, 460, {0, 80, 400, 300, 0}},
        {true, 720, 400, 600, 400, {33, 0, 533, 400, 0}},
    };
    for (const auto& c : cases) {
        const PictureLayout l = c.fourByThree ? FitFourByThree(c.w, c.h, c.outW, c.outH)
                                              : FitWholeScale(c.w, c.h, c.outW, c.outH);
        EXPECT_EQ((std::vector<int>{l.x, l.y, l.w, l.h, l.scale}),
                  (std::vector<int>{c.want.x, c.want.y, c.want.w, c.want.h, c.want.scale}))
            << c.w << "x" << c.h << " in " << c.outW << "x" << c.outH;
    }
    // Nearest source: the first and last rows land on the first and last lines.
    EXPECT_EQ(NearestSource(0, 480, 350), 0);
    EXPECT_EQ(NearestSource(479, 480, 350), 349);
    EXPECT_EQ(NearestSource(1439, 1440, 640), 639);
}

TEST(SoftwareRasteriser, IsToldFromAGpuByItsName) {
    const struct {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSoftwareRasteriser(c.name), c.software) << c.name;
}

}  // namespace
}  // namespace platform::host
