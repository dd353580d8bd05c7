// The display context on the virtual PC with its graphics library: the two
// layouts and their page addressing, the split screen and page flips as the
// CRT controller and the scan-out see them, the window table, frames on both
// pages, text boxes and their clamping, the register reset, and the fatal call
// of a failed mode set.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/support/planes.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"

namespace vertexa {
namespace {

namespace bgi = platform::bgi;
using emberfall::testsupport::PlanePixel;

// Fatal returns here after copying the message, so a test can look at the context's state after a
// failed open as well as at the reported text.
struct RecordingFatal : FatalSink {
    std::vector<std::string> messages;
    void Fatal(const char* message) override { messages.emplace_back(message); }
};

// A800h lies 800h paragraphs above A000h, and 800h x 16 = 8000h plane bytes. Full-screen tests
// read page 1 here rather than at pageStart(1), which is 27920 in that mode.
constexpr uint32_t kLibraryPage1Of350 = 0x8000;  // segment A800h

class DisplayTest : public ::testing::Test {
  protected:
    // The driver is registered first because OpenGraphics reports a fatal error on a machine
    // without one, as the last test shows. In the window table the numbers after the index are
    // left, top, right and bottom, then a flag for existing on both pages and a flag for belonging
    // to the panel layout. Several tests below rely on these exact bounds and flags.
    DisplayTest() {
        m.bgi.registerbgidriver(bgi::LinkedDriver::kEgaVga);
        // The saver's window table.
        ctx.SetWindow(0, 0, 0, 639, 335, 1, 1);
        ctx.SetWindow(1, 0, 0, 639, 349, 1, 0);
        ctx.SetWindow(2, 4, 10, 320, 325, 1, 1);
        ctx.SetWindow(3, 267, 4, 635, 110, 1, 0);
    }

    // The order matters. Mode 2 opens with a single page, SetupSplitScreen raises the count to
    // two, and SetPagingSchemes turns double buffering on when there are two pages. With the
    // schemes chosen before the split, the context would not yet have a second page to flip to.
    void EnterPanelLayout() {
        ctx.OpenGraphics(9, 2, "");
        ctx.SetWidgetColours(6, 5);
        ctx.SetupSplitScreen();
        ctx.SetPagingSchemes(0, 1);
        ctx.ClearBothPages();
        ctx.SelectWindow(0);
    }

    // Mode 1 already has two library pages, so no split is needed, but double buffering still
    // starts with SetPagingSchemes. ClearBothPages therefore comes after it.
    void EnterFullScreenLayout() {
        ctx.OpenGraphics(9, 1, "");
        ctx.SetPagingSchemes(1, 0);
        ctx.ClearBothPages();
        ctx.SelectWindow(1);
    }

    // Reads the planes directly, so neither the active page nor the viewport affects the result.
    // The caller picks the page through base.
    int Pixel(int x, int y, uint32_t base = 0) const { return PlanePixel(m.vga, x, y, base); }

    bgi::viewporttype Viewport() const {
        bgi::viewporttype vp{};
        m.bgi.getviewsettings(&vp);
        return vp;
    }

    // The picture as shown, one 0x00RRGGBB value a pixel.
    std::vector<uint32_t> Screen() const {
        // The buffer is sized from the current mode, since ScanOut fills one value for each shown
        // pixel. Take the picture after the mode is set.
        std::vector<uint32_t> rgb(static_cast<size_t>(m.vga.Width() * m.vga.Height()));
        m.vga.ScanOut(rgb.data());
        return rgb;
    }

    // ctx is built from references to m and fatal, so both must stay declared before it: members
    // are constructed in this order and destroyed in reverse.
    platform::Machine m;
    RecordingFatal fatal;
    DisplayContext ctx{m, fatal};
};

// These are the values before any mode is opened. The 300 x 200 clip serves again in the
// failed-open test as the sign that nothing was configured.
TEST_F(DisplayTest, ConstructionDefaults) {
    EXPECT_EQ(ctx.initialised(), 0);
    EXPECT_EQ(ctx.textBackground(), 0);
    EXPECT_EQ(ctx.doubleBuffered(), 0);
    EXPECT_EQ(ctx.drawScheme(), 1);
    EXPECT_EQ(ctx.showScheme(), 0);
    EXPECT_EQ(ctx.drawState().widgetFace, 7);
    EXPECT_EQ(ctx.drawState().widgetShade, 8);
    EXPECT_EQ(ctx.drawState().clip, (ClipRect{0, 0, 300, 200}));
    EXPECT_EQ(ctx.drawState().aspectX, 1);
    EXPECT_EQ(ctx.drawState().drawSegment, 0xA000);
}

TEST_F(DisplayTest, OpenGraphicsOf640x350GivesTwoLibraryPages) {
    ctx.OpenGraphics(9, 1, "");
    EXPECT_TRUE(fatal.messages.empty());
    EXPECT_EQ(ctx.initialised(), 1);
    EXPECT_EQ(ctx.driver(), 9);
    EXPECT_EQ(ctx.mode(), 1);
    EXPECT_EQ(m.vga.mode(), 0x10);
    EXPECT_EQ(ctx.pageCount(), 2);
    EXPECT_EQ(ctx.doubleBuffered(), 0);  // until the paging schemes are chosen
    EXPECT_EQ(ctx.pageStart(0), 0);
    // 27920 is 349 x 80, one row short of the 350 rows of a page, and it is not the plane byte
    // 8000h where the library's page 1 begins.
    EXPECT_EQ(ctx.pageStart(1), 27920);
    const DrawState& s = ctx.drawState();
    EXPECT_EQ(s.clip, (ClipRect{0, 0, 639, 349}));
    EXPECT_EQ(s.innerClip, (ClipRect{1, 1, 638, 348}));
    EXPECT_EQ(s.aspectX, 7750);
    EXPECT_EQ(s.aspectY, 10000);
    EXPECT_EQ(ctx.activePage(), 0);
    EXPECT_EQ(ctx.visualPage(), 0);
    bgi::viewporttype vp = Viewport();
    EXPECT_EQ(vp.right, 639);
    EXPECT_EQ(vp.bottom, 349);
    EXPECT_EQ(vp.clip, 1);
}

// In this layout a flip of the active page changes the draw segment and leaves the offset at 0,
// while the panel layout does the reverse.
TEST_F(DisplayTest, FullScreenLayoutFlipsTheLibraryPages) {
    EnterFullScreenLayout();
    EXPECT_EQ(ctx.doubleBuffered(), 1);
    ctx.FlipActivePage();
    EXPECT_EQ(ctx.activePage(), 1);
    EXPECT_EQ(ctx.drawState().drawSegment, 0xA800);
    EXPECT_EQ(ctx.drawState().drawOffset, 0);
    // Library drawing follows the active page too.
    m.bgi.setfillstyle(bgi::SOLID_FILL, 12);
    m.bgi.bar(0, 0, 3, 0);
    EXPECT_EQ(Pixel(2, 0, kLibraryPage1Of350), 12);
    EXPECT_EQ(Pixel(2, 0), 0);

    ctx.FlipVisualPage();
    EXPECT_EQ(ctx.visualPage(), 1);
    EXPECT_EQ(m.vga.StartAddress(), 0x8000);
    ctx.FlipActivePage();
    ctx.FlipVisualPage();
    EXPECT_EQ(ctx.drawState().drawSegment, 0xA000);
    EXPECT_EQ(m.vga.StartAddress(), 0);
}

TEST_F(DisplayTest, PanelLayoutSplitsTheScreenAndDoubleBuffersTheScene) {
    ctx.OpenGraphics(9, 2, "");
    EXPECT_EQ(ctx.pageCount(), 1);
    ctx.SetupSplitScreen();
    EXPECT_EQ(ctx.pageCount(), 2);
    // The panel takes the first 480 - 336 = 144 rows of plane memory, so scene page 0 starts at
    // 144 x 80 = 11520. Its 336 rows take 26880 bytes, which puts page 1 at 38400. Page 1 then
    // ends at 65280, still inside a 65536-byte plane.
    EXPECT_EQ(ctx.pageStart(0), 11520);
    EXPECT_EQ(ctx.pageStart(1), 38400);
    EXPECT_EQ(ctx.drawState().aspectX, 1);
    EXPECT_EQ(ctx.drawState().aspectY, 1);
    bgi::viewporttype vp = Viewport();
    EXPECT_EQ(vp.left, 0);
    EXPECT_EQ(vp.top, 0);
    EXPECT_EQ(vp.right, 639);
    EXPECT_EQ(vp.bottom, 335);
    EXPECT_EQ(vp.clip, 0);
    // The line compare value 335 is 14Fh, spread over three CRTC registers: the low byte 4Fh in
    // 18h, bit 8 in bit 4 of 07h, and bit 9, here 0, in bit 6 of 09h.
    EXPECT_EQ(m.vga.Crtc(0x18), 0x4F);
    EXPECT_NE(m.vga.Crtc(0x07) & 0x10, 0);
    EXPECT_EQ(m.vga.Crtc(0x09) & 0x40, 0);
    EXPECT_EQ(m.vga.LineCompare(), 335);

    ctx.SetPagingSchemes(0, 1);
    EXPECT_EQ(ctx.doubleBuffered(), 1);
    ctx.FlipVisualPage();  // show page 1: start address 38400 = 9600h
    EXPECT_EQ(m.vga.Crtc(0x0C), 0x96);
    EXPECT_EQ(m.vga.Crtc(0x0D), 0x00);
    ctx.FlipActivePage();
    EXPECT_EQ(ctx.drawState().drawSegment, 0xA000);
    EXPECT_EQ(ctx.drawState().drawOffset, 38400);
    ctx.FlipActivePage();
    EXPECT_EQ(ctx.drawState().drawOffset, 11520);
    ctx.FlipVisualPage();
    EXPECT_EQ(m.vga.StartAddress(), 11520);
}

TEST_F(DisplayTest, PanelLayoutShowsEachScenePageAboveTheSharedPanel) {
    EnterPanelLayout();
    // A spark on scene page 1, another on page 0, and a pixel in the panel.
    ctx.FlipActivePage();
    PutPixel(ctx, 10, 20, 15);
    ctx.FlipActivePage();
    PutPixel(ctx, 30, 40, 15);
    // Base page drawing starts at plane byte 0, where the shared panel lies, so row 5 here is row
    // 5 of the panel and not of a scene page.
    ctx.SelectBasePage();
    PutPixel(ctx, 50, 5, 15);
    ctx.ResetPages();

    // Scans the picture out anew on each call, so checks after a flip see the new page. The index
    // assumes rows of 640 pixels, which the assertions below confirm before the first call.
    auto lit = [this](int x, int y) {
        std::vector<uint32_t> rgb = Screen();
        return rgb[static_cast<size_t>(y * 640 + x)] != 0;
    };
    ASSERT_EQ(m.vga.Width(), 640);
    ASSERT_EQ(m.vga.Height(), 480);
    EXPECT_TRUE(lit(30, 40));
    EXPECT_FALSE(lit(10, 20));
    EXPECT_TRUE(lit(50, 336 + 5));  // the panel below the split line
    ctx.FlipVisualPage();
    EXPECT_TRUE(lit(10, 20));
    EXPECT_FALSE(lit(30, 40));
    EXPECT_TRUE(lit(50, 336 + 5));
}

TEST_F(DisplayTest, SingleBufferedPageOperationsDoNothing) {
    ctx.OpenGraphics(9, 2, "");  // one page, no split screen
    ctx.SetPagingSchemes(0, 1);
    ASSERT_EQ(ctx.doubleBuffered(), 0);
    // A copy, not a reference, so the later comparison is against the values from before the
    // flips.
    const DrawState before = ctx.drawState();
    const uint16_t start = m.vga.StartAddress();
    ctx.FlipActivePage();
    ctx.FlipVisualPage();
    ctx.SelectBasePage();
    EXPECT_EQ(ctx.activePage(), 0);
    EXPECT_EQ(ctx.visualPage(), 0);
    EXPECT_EQ(ctx.drawState().drawSegment, before.drawSegment);
    EXPECT_EQ(ctx.drawState().drawOffset, before.drawOffset);
    EXPECT_EQ(m.vga.StartAddress(), start);

    // The full-screen mode before its schemes are chosen is single-buffered too.
    ctx.OpenGraphics(9, 1, "");
    ctx.FlipActivePage();
    EXPECT_EQ(ctx.activePage(), 0);
    EXPECT_EQ(ctx.drawState().drawSegment, 0xA000);
}

// The shift is 144 for windows 0 and 2, which carry the panel-layout flag, and 0 for windows 1 and
// 3, which do not. Page 1 needs no shift because it starts at 38400 = 480 x 80. Indexes 10 and -1
// lie outside the table and give 0.
TEST_F(DisplayTest, PageRowOffsetOnlyForSceneWindowsOnPageZero) {
    EnterPanelLayout();
    const struct {
        int16_t window, page0, page1;
    } cases[] = {{0, 144, 0}, {1, 0, 0}, {2, 144, 0}, {3, 0, 0}, {10, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(ctx.activePage(), 0);
        EXPECT_EQ(ctx.PageRowOffset(c.window), c.page0) << c.window;
        ctx.FlipActivePage();
        EXPECT_EQ(ctx.PageRowOffset(c.window), c.page1) << c.window;
        // Flips back so that the next case starts on page 0 again, as the assertion at the top of
        // the loop requires.
        ctx.FlipActivePage();
    }
}

TEST_F(DisplayTest, SelectWindowSetsClipCentreAndViewport) {
    EnterFullScreenLayout();
    // An unusual viewport, so it shows whether SelectWindow replaced it or left it alone.
    m.bgi.setviewport(5, 6, 70, 80, 0);
    ctx.SelectWindow(0);  // a panel-layout window: the viewport stays
    bgi::viewporttype vp = Viewport();
    EXPECT_EQ(vp.left, 5);
    EXPECT_EQ(vp.bottom, 80);
    EXPECT_EQ(ctx.drawState().clip, (ClipRect{0, 0, 639, 335}));

    ctx.SelectWindow(1);
    vp = Viewport();
    EXPECT_EQ(vp.left, 0);
    EXPECT_EQ(vp.top, 0);
    EXPECT_EQ(vp.right, 639);
    EXPECT_EQ(vp.bottom, 349);
    EXPECT_EQ(vp.clip, 1);

    ctx.SelectWindow(2);
    EXPECT_EQ(ctx.currentWindow(), 2);
    EXPECT_EQ(ctx.drawState().clip, (ClipRect{4, 10, 320, 325}));
    EXPECT_EQ(ctx.drawState().innerClip, (ClipRect{5, 11, 319, 324}));
    // The window is 320 - 4 + 1 = 317 wide and 325 - 10 + 1 = 316 high. Halves are cut to whole
    // pixels, 158 each, so the centre is (162, 168).
    EXPECT_EQ(ctx.centreX(), 4 + 317 / 2);
    EXPECT_EQ(ctx.centreY(), 10 + 316 / 2);
    EXPECT_EQ(ctx.currentBounds(), (ClipRect{4, 10, 320, 325}));

    ctx.SelectWindow(10);  // ignored
    EXPECT_EQ(ctx.currentWindow(), 2);
}

// Valid indexes are 0 to 9, so 9 is stored while 10 and -1 are dropped. GetWindow leaves its
// output as it was for a bad index, which the sevens make visible.
TEST_F(DisplayTest, SetWindowIgnoresIndexesOutsideTheTable) {
    ctx.SetWindow(10, 1, 2, 3, 4, 0, 0);
    ctx.SetWindow(-1, 1, 2, 3, 4, 0, 0);
    ctx.SetWindow(9, 1, 2, 3, 4, 1, 0);
    Window w;
    ctx.GetWindow(9, w);
    EXPECT_EQ(w, (Window{1, 2, 3, 4, 1, 0}));
    Window untouched{7, 7, 7, 7, 7, 7};
    ctx.GetWindow(10, untouched);
    EXPECT_EQ(untouched, (Window{7, 7, 7, 7, 7, 7}));
    ctx.GetWindow(3, w);
    EXPECT_EQ(w, (Window{267, 4, 635, 110, 1, 0}));
}

// The frame's line runs 3 pixels outside the window and is 3 pixels thick. Window 3 starts at row
// 4, so the line is centred on row 1, covers rows 0 to 2 and leaves row 3 blank.
TEST_F(DisplayTest, FrameWindowDrawsOnThePagesWhereTheWindowExists) {
    EnterFullScreenLayout();
    ctx.FrameWindow(3, 14);  // both pages: around (264, 1) - (638, 113)
    for (uint32_t base : {0u, kLibraryPage1Of350}) {
        for (int y : {0, 1, 2}) EXPECT_EQ(Pixel(450, y, base), 14) << base << " " << y;
        EXPECT_EQ(Pixel(450, 3, base), 0);
        EXPECT_EQ(Pixel(264, 50, base), 14);
        EXPECT_EQ(Pixel(638, 113, base), 14);
        EXPECT_EQ(Pixel(450, 50, base), 0);
    }
    // Framing both pages must leave the active page and the selected window as they were.
    EXPECT_EQ(ctx.activePage(), 0);
    EXPECT_EQ(ctx.currentWindow(), 0);

    ctx.SetWindow(5, 100, 200, 200, 300, 0, 0);  // on the active page only
    ctx.FrameAndSelectWindow(5, 9);
    EXPECT_EQ(Pixel(150, 197), 9);
    EXPECT_EQ(Pixel(150, 197, kLibraryPage1Of350), 0);
    EXPECT_EQ(ctx.currentWindow(), 5);
}

TEST_F(DisplayTest, FrameWindowInThePanelLayoutShiftsPageZeroBy144Rows) {
    EnterPanelLayout();
    ctx.FrameWindow(2, 11);               // frame top at row 7 of the scene
    EXPECT_EQ(Pixel(100, 7 + 144), 11);   // page 0: the library's page from byte 0
    EXPECT_EQ(Pixel(100, 7, 38400), 11);  // page 1
    EXPECT_EQ(Pixel(100, 7), 0);          // not into the panel

    // A window of the shared panel goes to the base page whichever page is
    // active; the active page itself stays.
    ctx.SetWindow(4, 10, 20, 100, 60, 0, 1);
    ctx.FlipActivePage();
    ctx.FrameWindow(4, 13);
    EXPECT_EQ(Pixel(50, 17), 13);
    EXPECT_EQ(Pixel(50, 17 + 144), 0);
    EXPECT_EQ(Pixel(50, 17, 38400), 0);
    EXPECT_EQ(ctx.activePage(), 1);
}

// The planes are first filled with colour 5, so a 0 on either page can come from the clearing
// alone.
TEST_F(DisplayTest, ClearBothPagesClearsTheViewportOnEachPage) {
    EnterFullScreenLayout();
    emberfall::testsupport::FillPlanes(m.vga, 5);
    ctx.ClearBothPages();
    for (uint32_t base : {0u, kLibraryPage1Of350}) {
        EXPECT_EQ(Pixel(0, 0, base), 0);
        EXPECT_EQ(Pixel(639, 349, base), 0);
        EXPECT_EQ(Pixel(320, 100, base), 0);
    }
    EXPECT_EQ(ctx.activePage(), 0);
}

TEST_F(DisplayTest, ClearTextBackgroundFollowsDirectionAndJustification) {
    EnterFullScreenLayout();
    // The expected bars assume this 8 x 8 character cell. Horizontal text gets a bar starting one
    // pixel left of it: 3 characters at x 100 are 24 wide, giving 99 to 123. Vertical text is
    // shifted one pixel down instead: 4 characters ending at y 100 give 69 to 101. Where a start
    // falls below 0, the far edge keeps its place, as with 2 - 4 = -2, which becomes 0 to 6.
    ASSERT_EQ(m.bgi.textwidth("_"), 8);
    ASSERT_EQ(m.bgi.textheight("Hy"), 8);
    const struct {
        int direction, horiz, vert;
        int16_t x, y, count;
        int left, top, right, bottom;  // the bar, both corners included
    } cases[] = {
        {bgi::HORIZ_DIR, bgi::LEFT_TEXT, bgi::TOP_TEXT, 100, 50, 3, 99, 50, 123, 58},
        // 96 wide centred at 30: starts at -19, clamped to 0 and 77 wide.
        {bgi::HORIZ_DIR, bgi::CENTER_TEXT, bgi::TOP_TEXT, 30, 50, 12, 0, 50, 77, 58},
        {bgi::HORIZ_DIR, bgi::RIGHT_TEXT, bgi::BOTTOM_TEXT, 200, 100, 2, 183, 92, 199, 100},
        {bgi::HORIZ_DIR, bgi::LEFT_TEXT, bgi::CENTER_TEXT, 10, 2, 1, 9, 0, 17, 6},
        {bgi::VERT_DIR, bgi::LEFT_TEXT, bgi::BOTTOM_TEXT, 50, 100, 4, 50, 69, 58, 101},
        {bgi::VERT_DIR, bgi::CENTER_TEXT, bgi::CENTER_TEXT, 2, 20, 2, 0, 13, 6, 29},
    };
    // The background must not be 0 here, because LitPixels finds the bar by its non-zero pixels.
    ctx.SetTextBackground(9);
    for (const auto& c : cases) {
        emberfall::testsupport::FillPlanes(m.vga, 0);
        m.bgi.settextstyle(bgi::DEFAULT_FONT, c.direction, 1);
        m.bgi.settextjustify(c.horiz, c.vert);
        ctx.ClearTextBackground(c.x, c.y, c.count);
        emberfall::testsupport::Pixels expected;
        for (int y = c.top; y <= c.bottom; ++y) {
            for (int x = c.left; x <= c.right; ++x) expected.insert({x, y});
        }
        // Comparing the whole set also catches pixels drawn outside the bar. The area is larger
        // than the furthest bar edges, x 199 and y 101.
        EXPECT_EQ(emberfall::testsupport::LitPixels(m.vga, 260, 140), expected)
            << c.x << "," << c.y;
        EXPECT_EQ(Pixel(c.left, c.top), 9);
    }
}

TEST_F(DisplayTest, DrawTextBoxClearsBehindTheFormattedText) {
    EnterFullScreenLayout();
    // Colour 1 marks untouched pixels, apart from background 0 and ink 14. Five characters are 40
    // pixels wide, so the box covers x 99 to 139 and its neighbours 98 and 140 must keep the 1.
    emberfall::testsupport::FillPlanes(m.vga, 1);
    ctx.SetTextBackground(0);
    ctx.DrawTextBox(100, 40, 14, "%d-%s", 42, "ab");  // five characters
    int ink = 0;
    for (int y = 40; y <= 48; ++y) {
        for (int x = 99; x <= 139; ++x) {
            int c = Pixel(x, y);
            EXPECT_TRUE(c == 0 || c == 14) << x << "," << y;
            ink += c == 14;
        }
    }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(Pixel(98, 44), 1);
    EXPECT_EQ(Pixel(140, 44), 1);
    EXPECT_EQ(m.bgi.getcolor(), 14);
}

TEST_F(DisplayTest, DrawTextBoxCutsALongTextAt139Characters) {
    EnterFullScreenLayout();
    emberfall::testsupport::FillPlanes(m.vga, 1);
    ctx.SetTextBackground(0);
    m.bgi.settextjustify(bgi::RIGHT_TEXT, bgi::TOP_TEXT);
    const std::string longText(300, 'x');
    // Right-justified at 1200, 139 characters of 8 pixels reach back to 87.
    ctx.DrawTextBox(1200, 10, 15, "%s", longText.c_str());
    EXPECT_EQ(Pixel(86, 12), 1);
    EXPECT_EQ(Pixel(87, 12), 0);
    EXPECT_NE(Pixel(639, 12), 1);  // inside the box: background or ink
}

TEST_F(DisplayTest, ResetVgaRegistersRestoresTheLibraryState) {
    ctx.OpenGraphics(9, 2, "");
    // Each word write puts the register index in the low byte and the data in the high byte, so
    // 0205h stores 2 in register 5. The five values differ from those expected after the reset, so
    // a register left out of it would fail its check.
    m.OutW(0x3CE, 0x0205);
    m.OutW(0x3CE, 0x1803);
    m.OutW(0x3CE, 0x0F08);
    m.OutW(0x3CE, 0x0701);
    m.OutW(0x3C4, 0x0402);
    ctx.ResetVgaRegisters();
    EXPECT_EQ(m.vga.Gc(5), 0);
    EXPECT_EQ(m.vga.Gc(3), 0);
    EXPECT_EQ(m.vga.Gc(8), 0xFF);
    EXPECT_EQ(m.vga.Gc(1), 0);
    EXPECT_EQ(m.vga.Seq(2), 0x0F);
}

TEST_F(DisplayTest, StartAddressAndBiosPageSelect) {
    ctx.OpenGraphics(9, 1, "");
    ctx.SetStartAddress(0x1234);
    EXPECT_EQ(m.vga.Crtc(0x0C), 0x12);
    EXPECT_EQ(m.vga.Crtc(0x0D), 0x34);
    ctx.SetPagingSchemes(1, 2);  // show pages through the BIOS
    // The visual page is still 0 despite the address written by hand above, so this flip shows
    // page 1.
    ctx.FlipVisualPage();
    EXPECT_EQ(m.vga.StartAddress(), 0x8000);
    ctx.FlipVisualPage();
    EXPECT_EQ(m.vga.StartAddress(), 0);
}

TEST_F(DisplayTest, GraphicsErrorReportsOutOfMemory) {
    m.bgi.FailNextInit(bgi::grNotDetected);
    ctx.OpenGraphics(9, 2, "");
    EXPECT_EQ(fatal.messages, std::vector<std::string>{"Out of memory"});
    EXPECT_EQ(ctx.initialised(), 0);
    // Since the recording sink returns, OpenGraphics itself has to stop after reporting, without
    // touching the clip.
    EXPECT_EQ(ctx.drawState().clip, (ClipRect{0, 0, 300, 200}));  // nothing configured

    // A second machine without the driver registration fails by another route and reports the same
    // text. It has its own sink, so the two messages stay apart.
    platform::Machine unregistered;
    RecordingFatal otherFatal;
    DisplayContext other(unregistered, otherFatal);
    other.OpenGraphics(9, 1, "");
    EXPECT_EQ(otherFatal.messages, std::vector<std::string>{"Out of memory"});
}

}  // namespace
}  // namespace vertexa
