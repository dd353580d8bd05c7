// The mouse driver through interrupt 33h, fed by host motion and buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/support/registers.h"

namespace platform {
namespace {

Regs Mouse(Machine& m, uint16_t fn, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return emberfall::testsupport::CallInt(m, 0x33, fn, bx, cx, dx);
}

struct Pos {
    int x, y;
    friend bool operator==(Pos, Pos) = default;
};

// Function 3 returns the position in CX and DX; the signed casts make a coordinate left of or
// above the origin read as negative, not as a number near 65535.
Pos Where(Machine& m) {
    Regs r = Mouse(m, 3);
    return {static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx)};
}

// The mode is one byte, so AH stays 0, which selects the BIOS's set-mode function.
void SetMode(Machine& m, uint8_t mode) {
    Regs r;
    r.ax = mode;
    m.Int(0x10, r);
}

class MouseDriverTest : public ::testing::Test {
  protected:
    // The mode must be set before the reset, because the reset takes the ranges and the centre
    // from the current mode. Tests in mode 12h therefore start at (320, 240) with the pointer
    // hidden; a test that changes the mode resets again.
    MouseDriverTest() {
        SetMode(m, 0x12);
        Mouse(m, 0);
    }
    Machine m;
};

TEST(MouseReset, ReportsTheMouseAndFitsTheVideoMode) {
    struct Case {
        uint8_t mode;
        int maxX, maxY;
        Pos centre;
    };
    const std::vector<Case> cases = {
        {0x03, 639, 199, {320, 96}},  // text: whole cells of 8
        {0x10, 639, 349, {320, 175}},
        {0x12, 639, 479, {320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Machine m;
        SetMode(m, c.mode);
        Regs r = Mouse(m, 0);
        EXPECT_EQ(r.ax, 0xFFFF);
        EXPECT_EQ(r.bx, 2);
        EXPECT_EQ(Where(m), c.centre);
        EXPECT_FALSE(m.mouse.PointerShown());
        // Asks for a point far beyond both ranges, so the position reads back as the maximum. In
        // text mode that is rounded down to a cell: 639 gives 632 and 199 gives 192.
        Mouse(m, 4, 0, 0x7FFF, 0x7FFF);
        EXPECT_EQ(Where(m).x, c.maxX - c.maxX % (c.mode == 3 ? 8 : 1));
        EXPECT_EQ(Where(m).y, c.maxY - c.maxY % (c.mode == 3 ? 8 : 1));
        // 8000h is -32768 as a signed word, so it must stop at 0 and not at the maximum.
        Mouse(m, 4, 0, 0x8000, 0x8000);
        EXPECT_EQ(Where(m), (Pos{0, 0}));
    }
}

TEST(MouseReset, NoMouseNoDriver) {
    MachineConfig config;
    config.mouse = false;
    Machine m(config);
    EXPECT_FALSE(m.mouse.Installed());
    // With no driver the vector stays 0000:0000, and the interrupt returns with AX as the caller
    // left it, 0.
    EXPECT_EQ(m.GetVector(0x33), (FarPtr{0, 0}));
    Regs r = Mouse(m, 0);
    EXPECT_EQ(r.ax, 0);  // nothing answered
    m.mouse.Motion(10, 10);
    m.mouse.Button(0, true);
    EXPECT_EQ(m.mouse.Buttons(), 0);
    EXPECT_FALSE(m.mouse.PointerShown());
}

// The steps follow a counter that is -1 after a reset and shows the pointer at 0: 0, 0, -1, -2,
// -1, 0, then -1 again. If the second show raised it to 1, the first hide would leave the pointer
// visible.
TEST_F(MouseDriverTest, ShowAndHideNest) {
    struct Step {
        uint16_t fn;
        bool shown;
    };
    const std::vector<Step> steps = {
        {1, true},  {1, true},  // show never goes above 0
        {2, false}, {2, false}, {1, false}, {1, true}, {0, false},
    };
    for (const Step& s : steps) {
        Mouse(m, s.fn);
        EXPECT_EQ(m.mouse.PointerShown(), s.shown) << "after function " << s.fn;
    }
}

TEST_F(MouseDriverTest, MotionBecomesPixelsByTheRatioKeepingRemainders) {
    Pos start = Where(m);
    m.mouse.Motion(5, 0);  // 8 mickeys per 8 pixels horizontally
    EXPECT_EQ(Where(m), (Pos{start.x + 5, start.y}));
    m.mouse.Motion(0, 1);  // 16 per 8 vertically: half a pixel, kept
    EXPECT_EQ(Where(m), (Pos{start.x + 5, start.y}));
    m.mouse.Motion(0, 1);
    EXPECT_EQ(Where(m), (Pos{start.x + 5, start.y + 1}));
    // Seven mickeys up are 3.5 pixels: the position moves 3, from +1 to -2, and the odd mickey
    // waits for the next motion to complete a pixel.
    m.mouse.Motion(-3, -7);
    EXPECT_EQ(Where(m), (Pos{start.x + 2, start.y - 2}));  // -3.5 so far, half kept
    m.mouse.Motion(0, -1);
    EXPECT_EQ(Where(m), (Pos{start.x + 2, start.y - 3}));
    // Motion counters since the last call, in mickeys.
    Regs r = Mouse(m, 0x0B);
    // The counters sum raw mickeys whatever the ratio: 5 - 3 = 2 across, 1 + 1 - 7 - 1 = -6 down.
    // Reading them sets them back to 0.
    EXPECT_EQ(static_cast<int16_t>(r.cx), 2);
    EXPECT_EQ(static_cast<int16_t>(r.dx), -6);
    r = Mouse(m, 0x0B);
    EXPECT_EQ(r.cx, 0);
    // A new ratio: 16 mickeys per 8 pixels horizontally.
    Mouse(m, 0x0F, 0, 16, 16);
    // At 16 mickeys per 8 pixels both ways, 4 mickeys are 2 pixels: +2 becomes +4 and -3 becomes
    // -1.
    m.mouse.Motion(4, 4);
    EXPECT_EQ(Where(m), (Pos{start.x + 4, start.y - 1}));
}

TEST_F(MouseDriverTest, MotionStopsAtTheRanges) {
    Mouse(m, 7, 0, 100, 200);
    Mouse(m, 8, 0, 50, 60);
    m.mouse.Motion(-1000, -1000);
    EXPECT_EQ(Where(m), (Pos{100, 50}));
    m.mouse.Motion(5000, 5000);
    EXPECT_EQ(Where(m), (Pos{200, 60}));
    // Motion beyond the edge is dropped, not stored, so one mickey back moves the pointer off the
    // edge at once.
    m.mouse.Motion(-1, 0);
    EXPECT_EQ(Where(m), (Pos{199, 60}));
}

TEST_F(MouseDriverTest, RangesAreSwappedAndClampThePosition) {
    Mouse(m, 4, 0, 300, 300);
    Mouse(m, 7, 0, 250, 10);  // min above max: swapped
    // Setting a range moves a position outside it to the nearest edge: X goes from 300 to 250
    // here, and the next range lifts Y from 300 to 350.
    EXPECT_EQ(Where(m), (Pos{250, 300}));
    Mouse(m, 8, 0, 400, 350);
    EXPECT_EQ(Where(m), (Pos{250, 350}));
    Mouse(m, 4, 0, 0, 1000);
    EXPECT_EQ(Where(m), (Pos{10, 400}));
}

TEST_F(MouseDriverTest, PressAndReleaseCountsAndPositions) {
    // X tells the events apart below: left press at 10, left release and right press at 15, second
    // left press at 20. Y stays 20.
    Mouse(m, 4, 0, 10, 20);
    m.mouse.Button(0, true);
    EXPECT_EQ(Mouse(m, 3).bx, 1);
    m.mouse.Button(0, true);  // no change: not a press
    m.mouse.Motion(5, 0);
    m.mouse.Button(0, false);
    m.mouse.Button(1, true);
    m.mouse.Motion(5, 0);
    m.mouse.Button(0, true);
    EXPECT_EQ(Mouse(m, 3).bx, 3);

    // Functions 5 (presses) and 6 (releases) take the button in BX and return its count there,
    // with the place of its last such event in CX and DX. Counts are kept per button and per
    // direction.
    Regs r = Mouse(m, 5, 0);
    EXPECT_EQ(r.ax, 3);  // buttons down now
    EXPECT_EQ(r.bx, 2);  // two left presses since the last look
    EXPECT_EQ(r.cx, 20);
    EXPECT_EQ(r.dx, 20);
    r = Mouse(m, 5, 0);
    EXPECT_EQ(r.bx, 0);   // counted once
    EXPECT_EQ(r.cx, 20);  // the last press stays
    r = Mouse(m, 6, 0);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 15);
    r = Mouse(m, 5, 1);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 15);
    r = Mouse(m, 6, 1);
    EXPECT_EQ(r.bx, 0);
    // A reset clears the counts.
    m.mouse.Button(1, false);
    // Without the reset, the right button's release just above would be counted as 1.
    Mouse(m, 0);
    EXPECT_EQ(Mouse(m, 6, 1).bx, 0);
}

TEST_F(MouseDriverTest, TextModeReportsWholeCells) {
    SetMode(m, 0x03);
    Mouse(m, 0);
    Mouse(m, 4, 0, 13, 21);
    EXPECT_EQ(Where(m), (Pos{8, 16}));
    // The driver keeps the exact position (13, 21) and rounds just what it reports: 13 + 3 = 16
    // and 21 + 3 = 24. Moving from the reported (8, 16) would have stayed in the same cell.
    m.mouse.Motion(3, 6);  // 16, 24 inside
    EXPECT_EQ(Where(m), (Pos{16, 24}));
}

TEST_F(MouseDriverTest, EventHandlerSeesTheEventsItAskedFor) {
    std::vector<Regs> calls;
    FarPtr handler = m.RegisterHandler([&](Regs& r) { calls.push_back(r); });
    Regs r;
    r.ax = 0x0C;
    // The motion and the right press below are outside this mask, so four host events make two
    // calls.
    r.cx = 0x02 | 0x10;  // left press, right release
    r.es = handler.seg;
    r.dx = handler.off;
    m.Int(0x33, r);
    m.mouse.Motion(8, 0);
    m.mouse.Button(0, true);
    m.mouse.Button(1, true);
    m.mouse.Button(1, false);
    ASSERT_EQ(calls.size(), 2u);
    // The handler gets the event's bit in AX, the buttons down in BX, the position in CX and DX
    // (320 + 8 = 328) and the horizontal mickeys in SI.
    EXPECT_EQ(calls[0].ax, 0x02);
    EXPECT_EQ(calls[0].bx, 1);
    EXPECT_EQ(calls[0].cx, 328);
    EXPECT_EQ(calls[0].dx, 240);
    EXPECT_EQ(calls[0].si, 8);
    EXPECT_EQ(calls[1].ax, 0x10);
    EXPECT_EQ(calls[1].bx, 1);
    // Mask 0 switches it off.
    r.ax = 0x0C;
    r.cx = 0;
    m.Int(0x33, r);
    m.mouse.Button(0, false);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(MouseDriverTest, AlternateHandlersTakeEventsWithTheirShiftKeys) {
    std::vector<char> calls;
    FarPtr plain = m.RegisterHandler([&](Regs&) { calls.push_back('p'); });
    FarPtr ctrl = m.RegisterHandler([&](Regs&) { calls.push_back('c'); });
    Regs r;
    r.ax = 0x0C;
    r.cx = 0x02;
    r.es = plain.seg;
    r.dx = plain.off;
    m.Int(0x33, r);
    r.ax = 0x18;
    r.cx = 0x40 | 0x02;  // Ctrl held, left press
    r.es = ctrl.seg;
    r.dx = ctrl.off;
    m.Int(0x33, r);
    EXPECT_EQ(r.ax, 0x18);
    // Function 19h looks a handler up by its shift keys and returns its full mask in CX and its
    // address in ES:DX; CX is 0 when there is none.
    r = Mouse(m, 0x19, 0, 0x40);
    EXPECT_EQ(r.cx, 0x42);
    EXPECT_EQ((FarPtr{r.es, r.dx}), ctrl);
    EXPECT_EQ(Mouse(m, 0x19, 0, 0x80).cx, 0);  // none for Alt

    auto click = [&]() {
        m.mouse.Button(0, true);
        m.mouse.Button(0, false);
    };
    // The click without Ctrl goes to the plain handler. The one with Ctrl goes to the alternate
    // handler alone, so the plain one adds no second letter.
    click();
    m.KeyEvent(0x1D, false, false);  // Ctrl down
    click();
    m.KeyEvent(0x1D, false, true);
    // With the shift-key-only mask the Ctrl handler hears nothing.
    r.ax = 0x18;
    r.cx = 0x40;
    m.Int(0x33, r);
    m.KeyEvent(0x1D, false, false);
    click();
    m.KeyEvent(0x1D, false, true);
    EXPECT_EQ(std::string(calls.begin(), calls.end()), "pc");
    // A handler needs a shift key, and there are three places.
    EXPECT_EQ(Mouse(m, 0x18, 0, 0x02).ax, 0xFFFF);
    // Ctrl already holds one place; 20h and 80h take the other two, so the further combination 60h
    // is refused with FFFFh.
    EXPECT_EQ(Mouse(m, 0x18, 0, 0x20).ax, 0x18);
    EXPECT_EQ(Mouse(m, 0x18, 0, 0x80).ax, 0x18);
    EXPECT_EQ(Mouse(m, 0x18, 0, 0x60).ax, 0xFFFF);
}

TEST_F(MouseDriverTest, SavedStateComesBack) {
    Regs r = Mouse(m, 0x15);
    ASSERT_EQ(r.bx, MouseDriver::kStateBytes);
    Mouse(m, 7, 0, 100, 300);
    Mouse(m, 4, 0, 150, 160);
    Mouse(m, 1);
    // The offset is a marker to compare after the restore, not a real handler. The press below
    // comes without Alt (80h), so nothing calls it.
    Mouse(m, 0x18, 0, 0x82, 0x1234);
    m.mouse.Button(0, true);
    const uint16_t seg = 0x2000;
    r.ax = 0x16;
    r.es = seg;
    r.dx = 0x0010;
    m.Int(0x33, r);
    Mouse(m, 0);  // the foreground program's state is gone
    // Moves the pointer after the reset so that a restore that left the position alone would show.
    m.mouse.Motion(20, 20);
    r.ax = 0x17;
    r.es = seg;
    r.dx = 0x0010;
    m.Int(0x33, r);
    EXPECT_EQ(Where(m), (Pos{150, 160}));
    EXPECT_TRUE(m.mouse.PointerShown());
    EXPECT_EQ(Mouse(m, 5, 0).bx, 1);
    EXPECT_EQ(Mouse(m, 0x19, 0, 0x80).dx, 0x1234);
    Mouse(m, 4, 0, 0, 0);
    EXPECT_EQ(Where(m).x, 100);  // the saved range holds again
}

TEST_F(MouseDriverTest, PointerIsDrawnAtThePositionOnlyWhenShown) {
    const int w = 640, h = 480;
    std::vector<uint32_t> rgb(w * h, 0x123456);
    Mouse(m, 4, 0, 100, 200);
    m.mouse.DrawPointer(rgb.data(), w, h);
    EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0x123456u), w * h);  // hidden
    Mouse(m, 1);
    m.mouse.DrawPointer(rgb.data(), w, h);
    // Pixels are indexed as y * w + x, so this is (100, 200), the driver's position itself.
    EXPECT_EQ(rgb[200 * w + 100], 0x000000u);  // the tip, outline
    EXPECT_EQ(rgb[205 * w + 102], 0xFFFFFFu);  // inside the arrow
    EXPECT_EQ(rgb[200 * w + 101], 0x123456u);  // beside the tip: untouched
    EXPECT_EQ(rgb[199 * w + 100], 0x123456u);
    // The arrow must be a real shape yet stay smaller than its 11 by 16 box of 176 pixels.
    long changed = w * h - std::count(rgb.begin(), rgb.end(), 0x123456u);
    EXPECT_GT(changed, 60);
    EXPECT_LT(changed, 11 * 16);
    // At the corner it is clipped, not written outside the picture.
    std::vector<uint32_t> small(w * h + 16, 0x123456);
    // Just the tip fits at this corner. The 16 extra pixels after the picture show a write that
    // runs past its end.
    Mouse(m, 4, 0, 639, 479);
    m.mouse.DrawPointer(small.data(), w, h);
    EXPECT_EQ(small[479 * w + 639], 0x000000u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(small[w * h + i], 0x123456u);
}

TEST_F(MouseDriverTest, TextModePointerIsScaledToTheCharacterCells) {
    SetMode(m, 0x03);
    Mouse(m, 0);
    Mouse(m, 1);
    Mouse(m, 4, 0, 80, 40);  // column 10, row 5
    const int w = 720, h = 400;
    std::vector<uint32_t> rgb(w * h, 0x123456);
    m.mouse.DrawPointer(rgb.data(), w, h);
    EXPECT_EQ(rgb[80 * w + 90], 0x000000u);
    EXPECT_EQ(rgb[79 * w + 90], 0x123456u);
    EXPECT_EQ(rgb[80 * w + 89], 0x123456u);
}

}  // namespace
}  // namespace platform
