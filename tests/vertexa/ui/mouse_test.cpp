// The Mouse object against the virtual PC's mouse driver, and the pointer it
// draws itself with exclusive-or into the panel strip or onto both pages.
#include "vertexa/ui/mouse.h"

#include "screen_fixture.h"

namespace vertexa {
namespace {

class MouseTest : public PanelScreen {
  protected:
    MouseTest() {
        mouse.reset();
        mouse.setDrawnMode(1);
        mouse.setHotSpot(kCrossHotX, kCrossHotY);
        mouse.setImage(kCrossPointer.bytes.data());
        mouse.setRange(0, 0, 639, 479);
    }

    // The cross with its hot spot at (x, y) of a window whose origin is (ox, oy).
    static Pixels Cross(int x, int y, int ox = 0, int oy = 0) {
        Pixels p;
        for (int i = 0; i < 8; ++i) {
            for (int j : {3, 4}) {
                p.insert({ox + x - 4 + j, oy + y - 4 + i});
                p.insert({ox + x - 4 + i, oy + y - 4 + j});
            }
        }
        return p;
    }

    Mouse mouse{m, ctx};
};

TEST_F(MouseTest, DriverCalls) {
    EXPECT_NE(mouse.present, 0);
    EXPECT_EQ(mouse.buttonsAvailable, 2);

    mouse.setRange(5, 10, 634, 132);
    mouse.setPosition(700, 0);
    EXPECT_EQ(mouse.readState(), 0);
    EXPECT_EQ(std::make_pair(mouse.x, mouse.y), std::make_pair(int16_t{634}, int16_t{10}));

    mouse.setPosition(100, 50);
    m.mouse.Button(0, true);
    m.mouse.Button(1, true);
    EXPECT_EQ(mouse.readState(), 3);
    m.mouse.Button(1, false);
    mouse.setPosition(120, 60);
    EXPECT_EQ(mouse.readState(), 1);
    EXPECT_EQ(mouse.pressInfo(0), 1);  // down now, pressed at (100, 50)
    EXPECT_EQ(mouse.count, 1);
    EXPECT_EQ(std::make_pair(mouse.x, mouse.y), std::make_pair(int16_t{100}, int16_t{50}));
    EXPECT_EQ(mouse.releaseInfo(0), 0);  // not up
    EXPECT_EQ(mouse.releaseInfo(1), 1);  // up, released at (100, 50)
    EXPECT_EQ(mouse.x, 100);
    m.mouse.Button(0, false);
    EXPECT_EQ(mouse.releaseInfo(0), 1);
    EXPECT_EQ(std::make_pair(mouse.x, mouse.y), std::make_pair(int16_t{120}, int16_t{60}));
    EXPECT_EQ(mouse.pressInfo(0), 0);
    EXPECT_EQ(mouse.count, 0);  // the counter was cleared by the first query
}

TEST_F(MouseTest, DriverPointerOnlyOutsideDrawnMode) {
    mouse.showDriverPointer();  // drawn mode: nothing
    EXPECT_FALSE(m.mouse.PointerShown());
    EXPECT_EQ(mouse.driverPointerShown, 0);

    mouse.setDrawnMode(0);
    mouse.showDriverPointer();
    mouse.showDriverPointer();  // once only: one hide must switch it off again
    EXPECT_TRUE(m.mouse.PointerShown());
    mouse.hideDriverPointer();
    EXPECT_FALSE(m.mouse.PointerShown());
    mouse.hideDriverPointer();
    mouse.showDriverPointer();
    EXPECT_TRUE(m.mouse.PointerShown());

    mouse.setHotSpot(1, 1);  // ignored outside drawn mode
    EXPECT_EQ(mouse.hotX, kCrossHotX);
}

TEST_F(MouseTest, TrackDrawsIntoThePanelStrip) {
    mouse.setPosition(380, 125);
    EXPECT_EQ(mouse.track(), 1);
    EXPECT_EQ(Lit(), Cross(380, 125));
    EXPECT_EQ(Lit(kPage0, 336), Pixels{});
    EXPECT_EQ(Lit(kPage1, 336), Pixels{});

    auto before = Snapshot();
    EXPECT_EQ(mouse.track(), 0);  // not moved: nothing drawn
    EXPECT_EQ(Snapshot(), before);

    mouse.setPosition(300, 40);
    EXPECT_EQ(mouse.track(), 1);  // the old cross erased, the new one drawn
    EXPECT_EQ(Lit(), Cross(300, 40));

    mouse.erasePointer();
    EXPECT_EQ(Lit(), Pixels{});
    EXPECT_EQ(mouse.pointerDrawn, 0);
    EXPECT_EQ(mouse.lastX, -1);
}

TEST_F(MouseTest, ExclusiveOrShowsTheComplementAndLeavesNoTrace) {
    for (int y = 0; y < 144; ++y) {
        for (int x = 296; x < 304; ++x) SetPixel(x, y, 6);
    }
    auto background = Snapshot();
    mouse.setPosition(300, 40);
    mouse.track();
    EXPECT_EQ(Pixel(300, 40), 6 ^ 15);
    EXPECT_EQ(Pixel(300, 36), 6 ^ 15);
    EXPECT_EQ(Pixel(296, 36), 6);  // outside the cross arms
    mouse.erasePointer();
    EXPECT_EQ(Snapshot(), background);
}

TEST_F(MouseTest, BothPagesInTheHelpWindow) {
    // Window 2 lies in the double-buffered scene at (4, 10).
    mouse.setWindow(2);
    mouse.bothPages = 1;
    mouse.setPosition(50, 60);
    mouse.track();
    EXPECT_EQ(Lit(kPage0, 336), Cross(50, 60, 4, 10));
    EXPECT_EQ(Lit(kPage1, 336), Cross(50, 60, 4, 10));
    EXPECT_EQ(Lit(kBase, 144), Pixels{});
    EXPECT_EQ(ctx.activePage(), 0);
    EXPECT_EQ(ctx.currentWindow(), 0);  // the window is selected only while drawing

    ctx.FlipActivePage();  // erasing from either page removes it from both
    mouse.erasePointer();
    EXPECT_EQ(Lit(kPage0, 336), Pixels{});
    EXPECT_EQ(Lit(kPage1, 336), Pixels{});
}

TEST_F(MouseTest, DrawAndEraseWithoutTrack) {
    mouse.readState();
    mouse.setPosition(200, 100);
    mouse.readState();
    mouse.drawPointer();
    mouse.drawPointer();  // already drawn: nothing
    EXPECT_EQ(Lit(), Cross(200, 100));
    EXPECT_EQ(mouse.track(), 0);
    mouse.erasePointer();
    EXPECT_EQ(Lit(), Pixels{});
}

TEST(MouseWithoutDriver, ResetFindsNoMouse) {
    platform::MachineConfig config;
    config.mouse = false;
    platform::Machine m(config);
    struct : UiFatalSink {
        void Fatal(const char*) override {}
        void FatalByCode(int16_t) override {}
    } fatal;
    DisplayContext ctx(m, fatal);
    Mouse mouse(m, ctx);
    mouse.reset();
    EXPECT_EQ(mouse.present, 0);
}

}  // namespace
}  // namespace vertexa
