// The graphics library on a whole virtual PC: opening and closing graphics,
// pages, viewport and clipping, bars, lines with styles and thickness, and the
// palette calls as the vga's registers see them. Results are read back from
// the four planes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/bgi/bgi_fixture.h"

namespace platform {
namespace {

// Each case runs on a Machine of its own instead of the fixture's, so a driver registered or a
// mode set for one case cannot reach the next.
TEST_F(BgiTest, InitgraphFailsWithoutTheDriverOrWhenTold) {
    struct Case {
        const char* what;
        bool registerDriver;
        int driver;
        int mode;
        int injected;
        // A failed call must report this code in two places: the caller's driver variable and
        // graphresult.
        int expected;
    };
    const Case cases[] = {
        {"driver not registered", false, VGA, VGAHI, grOk, grInvalidDriver},
        {"detection without a driver", false, DETECT, 0, grOk, grNotDetected},
        {"an adapter the PC lacks", true, 3, 0, grOk, grNotDetected},
        {"640 x 200 is not offered", true, VGA, VGALO, grOk, grInvalidMode},
        {"no such mode", true, VGA, 7, grOk, grInvalidMode},
        {"test hook", true, VGA, VGAHI, grNoLoadMem, grNoLoadMem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine fresh;
        if (c.registerDriver) {
            EXPECT_EQ(fresh.bgi.registerbgidriver(LinkedDriver::kEgaVga), VGA);
        }
        // The hook has to be armed before the initgraph it is to spoil. The rest of this case is
        // valid, with the driver registered and VGAHI asked for, so the injected code alone causes
        // the failure.
        if (c.injected != grOk) fresh.bgi.FailNextInit(c.injected);
        int driver = c.driver;
        int mode = c.mode;
        fresh.bgi.initgraph(&driver, &mode, "");
        EXPECT_EQ(driver, c.expected);
        EXPECT_EQ(fresh.bgi.graphresult(), c.expected);
        // The comparison above has already consumed the error code, so this second read must find
        // grOk.
        EXPECT_EQ(fresh.bgi.graphresult(), grOk) << "graphresult resets the error";
        EXPECT_EQ(fresh.vga.mode(), 0x03) << "a failed initgraph sets no mode";
        if (c.injected != grOk) {
            // The failed call overwrote driver with the error code, so the request has to be set
            // up again before the retry.
            driver = VGA;
            mode = VGAHI;
            fresh.bgi.initgraph(&driver, &mode, "");
            EXPECT_EQ(fresh.bgi.graphresult(), grOk) << "the hook fails one initgraph only";
        }
    }
}

// Registration hands its result straight back: the driver or font number on success, an error code
// otherwise. The casts to 7 stand for images the library does not know.
TEST_F(BgiTest, RegistrationRejectsUnknownImages) {
    EXPECT_EQ(m.bgi.registerbgidriver(static_cast<LinkedDriver>(7)), grInvalidDriver);
    EXPECT_EQ(m.bgi.registerbgifont(static_cast<LinkedFont>(7)), grInvalidFont);
    EXPECT_EQ(m.bgi.registerbgifont(LinkedFont::kSmall), SMALL_FONT);
}

TEST_F(BgiTest, ModesReportTheirGeometry) {
    struct Case {
        int mode;
        uint8_t vgaMode;
        int maxy;
        int xasp;
        const char* namePrefix;
    };
    // Open runs twice on the same machine with no closegraph between, so the second initgraph must
    // replace the mode and geometry left by the first.
    for (const Case& c :
         {Case{VGAMED, 0x10, 349, 7750, "640 x 350"}, Case{VGAHI, 0x12, 479, 10000, "640 x 480"}}) {
        SCOPED_TRACE(c.mode);
        Open(c.mode);
        EXPECT_EQ(m.vga.mode(), c.vgaMode);
        EXPECT_EQ(m.bgi.getgraphmode(), c.mode);
        EXPECT_EQ(m.bgi.getmaxx(), 639);
        EXPECT_EQ(m.bgi.getmaxy(), c.maxy);
        // Nine characters are just the length of "640 x 350"; whatever follows the resolution in
        // the name is left open.
        EXPECT_EQ(std::string(m.bgi.getmodename(c.mode)).substr(0, 9), c.namePrefix);
        // The ratio xasp / yasp corrects for pixels that are not square. At 7750 / 10000 a span of
        // 100 columns is as long on the screen as 77.5 rows; in the 480-line mode the two are
        // equal.
        int xasp = 0;
        int yasp = 0;
        m.bgi.getaspectratio(&xasp, &yasp);
        EXPECT_EQ(xasp, c.xasp);
        EXPECT_EQ(yasp, 10000);
        viewporttype vp{};
        m.bgi.getviewsettings(&vp);
        EXPECT_EQ(vp.right, 639);
        EXPECT_EQ(vp.bottom, c.maxy);
        EXPECT_EQ(vp.clip, 1);
    }
    EXPECT_NE(std::string(m.bgi.getmodename(VGAHI)).substr(0, 9), "640 x 350");
}

TEST_F(BgiTest, DetectChoosesTheVgaHighMode) {
    m.bgi.registerbgidriver(LinkedDriver::kEgaVga);
    // DETECT makes both variables outputs. The 0 in mode is not taken as a request: the same value
    // asked for explicitly, VGALO, is refused with grInvalidMode.
    int driver = DETECT;
    int mode = 0;
    m.bgi.initgraph(&driver, &mode, "");
    EXPECT_EQ(m.bgi.graphresult(), grOk);
    EXPECT_EQ(driver, VGA);
    EXPECT_EQ(mode, VGAHI);
    EXPECT_EQ(m.vga.mode(), 0x12);
}

TEST_F(BgiTest, InitgraphRestoresEveryDefault) {
    // Every setting is first moved away from its default and graphics is then reopened in the
    // other mode, so a value that survives closegraph and initgraph shows up in the checks below.
    Open(VGAHI);
    m.bgi.setcolor(3);
    m.bgi.setfillstyle(EMPTY_FILL, 4);
    m.bgi.setlinestyle(USERBIT_LINE, 0x5555, THICK_WIDTH);
    m.bgi.settextstyle(SMALL_FONT, VERT_DIR, 6);
    m.bgi.settextjustify(CENTER_TEXT, BOTTOM_TEXT);
    m.bgi.setviewport(10, 10, 100, 100, 0);
    m.bgi.setpalette(3, 0x3F);
    m.bgi.setactivepage(1);
    m.bgi.moveto(5, 6);
    m.bgi.closegraph();
    Open(VGAMED);

    EXPECT_EQ(m.bgi.getcolor(), 15);
    EXPECT_EQ(m.bgi.getx(), 0);
    EXPECT_EQ(m.bgi.gety(), 0);
    textsettingstype ts{};
    m.bgi.gettextsettings(&ts);
    EXPECT_EQ(ts.font, DEFAULT_FONT);
    EXPECT_EQ(ts.direction, HORIZ_DIR);
    EXPECT_EQ(ts.charsize, 1);
    EXPECT_EQ(ts.horiz, LEFT_TEXT);
    EXPECT_EQ(ts.vert, TOP_TEXT);
    palettetype pal{};
    m.bgi.getpalette(&pal);
    EXPECT_EQ(pal.size, 16);
    // Entry 3 was set to 0x3F above, so finding 3 here shows that the palette was reloaded. The
    // default table is not the identity: colour 6 maps to 0x14 and colour 15 to 0x3F.
    EXPECT_EQ(pal.colors[3], 3);
    EXPECT_EQ(pal.colors[6], 0x14);
    EXPECT_EQ(pal.colors[15], 0x3F);
    // Solid white fill, solid thin line, page 0, whole-screen viewport.
    m.bgi.bar(0, 0, 3, 3);
    m.bgi.line(0, 10, 15, 10);
    EXPECT_EQ(Ink(0, 0, 639, 349), (Box{0, 0, 15, 10, 16 + 16}));
    EXPECT_EQ(Pixel(0, 0), 15);
}

TEST_F(BgiTest, ClosegraphReturnsToTextModeAndStopsDrawing) {
    Open();
    m.bgi.closegraph();
    EXPECT_EQ(m.vga.mode(), 0x03);
    // The copy is taken after closegraph, because the return to text mode may itself change video
    // memory. Plane 0 is enough to watch: the default drawing colour and fill are white, which has
    // bit 0 set.
    std::vector<uint8_t> before(m.vga.Plane(0), m.vga.Plane(0) + Vga::kPlaneSize);
    m.bgi.bar(0, 0, 639, 479);
    m.bgi.outtextxy(0, 0, "text");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m.vga.Plane(0)));
}

TEST_F(BgiTest, BarsFillBothCornersWithTheFillColour) {
    Open();
    struct Case {
        int l, t, r, b;
        Box expected;
    };
    // Both corners belong to the bar, so a side from 10 to 30 is 21 pixels long and the first case
    // holds 21 * 21. The narrow cases test the masks at the left and right edges, since one byte
    // of a plane holds eight pixels.
    const Case cases[] = {
        {10, 20, 30, 40, {10, 20, 30, 40, 21 * 21}},
        {30, 40, 10, 20, {10, 20, 30, 40, 21 * 21}},          // corners in either order
        {3, 5, 3, 5, {3, 5, 3, 5, 1}},                        // one pixel
        {5, 1, 6, 1, {5, 1, 6, 1, 2}},                        // inside one byte
        {8, 2, 15, 2, {8, 2, 15, 2, 8}},                      // exactly one byte
        {7, 0, 24, 3, {7, 0, 24, 3, 18 * 4}},                 // partial, whole, partial
        {600, 470, 700, 500, {600, 470, 639, 479, 40 * 10}},  // clipped at the screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        Clear();
        // Colour 1010b sets planes 1 and 3 and must leave planes 0 and 2 clear, so a mixed-up
        // plane changes the colour read back at the corners.
        m.bgi.setfillstyle(SOLID_FILL, 0b1010);
        m.bgi.bar(c.l, c.t, c.r, c.b);
        EXPECT_EQ(Screen(), c.expected);
        EXPECT_EQ(Pixel(c.expected.left, c.expected.top), 0b1010);
        EXPECT_EQ(Pixel(c.expected.right, c.expected.bottom), 0b1010);
    }
    // EMPTY_FILL paints the background colour and ignores the 9. It works on the 40 x 10 bar left
    // by the last case, so there must be no Clear here: erasing 39 x 9 pixels leaves the top row
    // of 40 and 9 more in the left column.
    m.bgi.setfillstyle(EMPTY_FILL, 9);
    m.bgi.bar(601, 471, 639, 479);
    EXPECT_EQ(Screen(), (Box{600, 470, 639, 479, 40 + 9}));
}

TEST_F(BgiTest, ViewportOffsetsAndClipsDrawing) {
    Open();
    struct Case {
        int clip;
        Box bar;   // bar (-10, -10)-(600, 600) relative to the viewport
        Box line;  // line (-50, 20)-(700, 20)
    };
    // The viewport's origin is (100, 50), so the bar starts at (90, 40) on the screen. With
    // clipping on it is cut to the viewport's 100 x 50 pixels. With clipping off the screen edge
    // still cuts it, leaving columns 90 to 639 and rows 40 to 479, or 550 * 440.
    const Case cases[] = {
        {1, {100, 50, 199, 99, 100 * 50}, {100, 70, 199, 70, 100}},
        {0, {90, 40, 639, 479, 550 * 440}, {50, 70, 639, 70, 590}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        Clear();
        m.bgi.setviewport(100, 50, 199, 99, c.clip);
        m.bgi.bar(-10, -10, 600, 600);
        EXPECT_EQ(Screen(), c.bar);
        Clear();
        m.bgi.line(-50, 20, 700, 20);
        EXPECT_EQ(Screen(), c.line);
        Clear();
        // Size 4 makes each character 32 pixels square. Text at (90, 40) starts at (190, 90) on
        // the screen and therefore crosses both the right edge at 199 and the bottom edge at 99.
        m.bgi.settextstyle(DEFAULT_FONT, HORIZ_DIR, 4);
        m.bgi.outtextxy(90, 40, "XX");
        const Box text = Screen();
        EXPECT_GT(text.count, 0);
        if (c.clip != 0) {
            EXPECT_LE(text.right, 199);
            EXPECT_LE(text.bottom, 99);
        } else {
            EXPECT_GT(text.right, 199);
            EXPECT_GT(text.bottom, 99);
        }
        m.bgi.settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    }
}

TEST_F(BgiTest, ClearviewportBlanksOnlyTheViewport) {
    Open();
    m.bgi.bar(0, 0, 639, 479);
    m.bgi.setviewport(10, 20, 29, 39, 1);
    m.bgi.moveto(5, 5);
    m.bgi.clearviewport();
    // Clearing also sends the current position back to the viewport's origin; getx and gety are
    // relative to it.
    EXPECT_EQ(m.bgi.getx(), 0);
    EXPECT_EQ(m.bgi.gety(), 0);
    EXPECT_EQ(Ink(10, 20, 29, 39).count, 0);
    // Ink takes screen coordinates whatever the viewport is. The region is the viewport plus a
    // border one pixel wide, so 484 - 400 = 84 border pixels must still be lit.
    EXPECT_EQ(Ink(9, 19, 30, 40).count, 22 * 22 - 20 * 20);
}

TEST_F(BgiTest, BadSettingsAreRefusedAndKeepTheOldOnes) {
    Open();
    // This valid viewport is what the refused calls must leave in force. Each refusal is followed
    // at once by graphresult, whose read clears the error for the next check.
    m.bgi.setviewport(10, 10, 20, 20, 1);
    m.bgi.setviewport(30, 10, 20, 20, 1);  // left beyond right
    EXPECT_EQ(m.bgi.graphresult(), grError);
    m.bgi.setviewport(0, 0, 640, 479, 1);  // beyond the screen
    EXPECT_EQ(m.bgi.graphresult(), grError);
    viewporttype vp{};
    m.bgi.getviewsettings(&vp);
    EXPECT_EQ(vp.left, 10);
    EXPECT_EQ(vp.right, 20);

    // Thickness may be NORM_WIDTH (1) or THICK_WIDTH (3); 2 lies between them and is refused.
    m.bgi.setlinestyle(SOLID_LINE, 0, 2);
    EXPECT_EQ(m.bgi.graphresult(), grError);
    // The horizontal choices run from 0 to 2, so 3 is out of range even though the vertical
    // argument is valid.
    m.bgi.settextjustify(3, TOP_TEXT);
    EXPECT_EQ(m.bgi.graphresult(), grError);
    textsettingstype ts{};
    m.bgi.gettextsettings(&ts);
    EXPECT_EQ(ts.horiz, LEFT_TEXT);
}

TEST_F(BgiTest, SolidLinesIncludeBothEnds) {
    Open();
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {10, 10, 40, 10}, {40, 10, 10, 10}, {10, 10, 10, 40}, {10, 10, 40, 40},
        {10, 40, 40, 10}, {10, 10, 40, 23}, {10, 10, 17, 40}, {25, 25, 25, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        Clear();
        m.bgi.setcolor(6);
        m.bgi.line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Pixel(c.x1, c.y1), 6);
        EXPECT_EQ(Pixel(c.x2, c.y2), 6);
        // For (10,10)-(40,23) the longer side is 30 steps, so exactly 31 pixels are expected. A
        // gap lowers the count, and a second pixel in the same step raises it.
        const int n = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
        const Box box = Screen();
        EXPECT_EQ(box, (Box{std::min(c.x1, c.x2), std::min(c.y1, c.y2), std::max(c.x1, c.x2),
                            std::max(c.y1, c.y2), n}))
            << "one pixel per step of the major axis, nothing beyond the ends";
    }
}

TEST_F(BgiTest, UserPatternRunsFromBit15AlongTheLine) {
    Open();
    struct Case {
        unsigned pattern;
        int x1, x2;       // a line on row 5
        const char* lit;  // pixels x = 0..31 of row 5
    };
    // Step k along the line takes bit 15 - (k mod 16). For 0x8001 starting at x = 2, bit 15 lights
    // x = 2, bit 0 lights x = 17, and the pattern starts over with bit 15 at x = 18.
    const Case cases[] = {
        {0x5555, 0, 31, ".#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#"},
        {0xF000, 0, 31, "####............####............"},
        {0xF000, 31, 0, "............####............####"},  // from the far end
        {0x8001, 2, 20, "..#..............##............."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lit);
        Clear();
        m.bgi.setlinestyle(USERBIT_LINE, c.pattern, NORM_WIDTH);
        m.bgi.line(c.x1, 5, c.x2, 5);
        std::string row;
        for (int x = 0; x < 32; ++x) row += Pixel(x, 5) != 0 ? '#' : '.';
        EXPECT_EQ(row, c.lit);
    }
    // The pattern follows the line's own steps, on a vertical line too.
    Clear();
    m.bgi.setlinestyle(USERBIT_LINE, 0x5555, NORM_WIDTH);
    m.bgi.line(3, 0, 3, 9);
    std::string column;
    for (int y = 0; y < 10; ++y) column += Pixel(3, y) != 0 ? '#' : '.';
    EXPECT_EQ(column, ".#.#.#.#.#");
}

TEST_F(BgiTest, ThickLinesAddNeighboursAcrossTheMajorAxis) {
    Open();
    // The pattern argument counts only with USERBIT_LINE, so the 0 does not blank a solid line.
    // The style is set once because Clear empties the planes and leaves library settings alone.
    m.bgi.setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    struct Case {
        int x1, y1, x2, y2;
        Box expected;
    };
    // Each line has 11 steps along its major axis and three pixels per step, hence 33 in every
    // case.
    const Case cases[] = {
        {10, 10, 20, 10, {10, 9, 20, 11, 33}},  // horizontal: rows above and below
        {10, 10, 10, 20, {9, 10, 11, 20, 33}},  // vertical: columns left and right
        {10, 10, 20, 15, {10, 9, 20, 16, 33}},  // x-major: still vertical neighbours
        {10, 10, 15, 20, {9, 10, 16, 20, 33}},  // y-major: horizontal neighbours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x2 << "," << c.y2);
        Clear();
        m.bgi.line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Screen(), c.expected);
    }
    // A frame drawn with lineto, as window frames are: each side three wide.
    Clear();
    m.bgi.moveto(100, 100);
    m.bgi.lineto(200, 100);
    m.bgi.lineto(200, 150);
    // lineto leaves the current position at its end point, which is what lets the second side
    // start where the first stopped.
    EXPECT_EQ(m.bgi.getx(), 200);
    EXPECT_EQ(m.bgi.gety(), 150);
    // The top side covers columns 100 to 200 on rows 99 to 101, which is 101 * 3 pixels.
    EXPECT_EQ(Ink(90, 99, 210, 101).count, 101 * 3 + 2);  // and (201, 100..101) of the side
    EXPECT_EQ(Pixel(199, 150), 15);
    EXPECT_EQ(Pixel(201, 150), 15);
    // Thickness is added across the line and does not lengthen it, so the row just past the end
    // stays blank.
    EXPECT_EQ(Pixel(200, 151), 0);
}

TEST_F(BgiTest, ActivePageMovesDrawingToThePageOffset) {
    struct Case {
        int mode;
        int y;
        uint32_t byte;  // where pixel (0, y) of page 1 lands in each plane
    };
    // A 350-line page needs 28000 bytes but page 1 starts at 32768. A 480-line page needs 38400
    // and page 1 follows directly, so it runs past 64 KiB: row 479 lands at 76720 - 65536 = 11184,
    // which is inside page 0.
    const Case cases[] = {
        {VGAMED, 0, 32768},
        {VGAMED, 349, 32768 + 349 * 80},
        {VGAHI, 0, 38400},
        {VGAHI, 479, (38400 + 479 * 80) & 0xFFFF},  // the 64 KiB window wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " y " << c.y);
        Open(c.mode);
        m.bgi.setactivepage(1);
        m.bgi.setfillstyle(SOLID_FILL, 15);
        m.bgi.bar(0, c.y, 0, c.y);
        // Bit 7 is the leftmost pixel of a byte, so x = 0 gives 0x80. Colour 15 puts it in all
        // four planes.
        for (int p = 0; p < 4; ++p) EXPECT_EQ(m.vga.Plane(p)[c.byte], 0x80);
        m.bgi.setactivepage(0);
        m.bgi.bar(8, 0, 8, 0);
        EXPECT_EQ(m.vga.Plane(0)[1], 0x80);
    }
}

TEST_F(BgiTest, VisualPageProgramsTheCrtStartAddress) {
    for (auto [mode, start] : {std::pair{VGAMED, 0x8000}, std::pair{VGAHI, 38400}}) {
        SCOPED_TRACE(mode);
        Open(mode);
        m.bgi.setvisualpage(1);
        EXPECT_EQ(m.vga.StartAddress(), start);
        // CRT controller register 0x0C holds the high byte of the start address: 38400 is 0x9600,
        // so it must read 0x96.
        EXPECT_EQ(m.vga.Crtc(0x0C), start >> 8);
        m.bgi.setvisualpage(0);
        EXPECT_EQ(m.vga.StartAddress(), 0);
    }
}

TEST_F(BgiTest, DrawingLeavesTheProgramsGraphicsControllerAlone) {
    Open();
    // A program's plane-drawing state: write mode 2, XOR, a partial bit mask,
    // set/reset on, and a map mask of one plane.
    const std::array<std::pair<uint8_t, uint8_t>, 5> gc = {
        {{0x05, 0x02}, {0x03, 0x18}, {0x08, 0x0F}, {0x01, 0x0F}, {0x00, 0x05}}};
    // The index port picks the register that the data port then writes, so the two writes must
    // stay in this order.
    for (auto [index, value] : gc) {
        m.Out(0x3CE, index);
        m.Out(0x3CF, value);
    }
    m.Out(0x3C4, 0x02);
    m.Out(0x3C5, 0x01);

    // Colour 12 lives in planes 2 and 3, and colour 9 in planes 0 and 3. With the program's map
    // mask open for plane 0 alone, these colours come out right only if the library uses its own
    // register values while drawing.
    m.bgi.setfillstyle(SOLID_FILL, 12);
    m.bgi.bar(0, 0, 15, 3);
    m.bgi.setcolor(9);
    m.bgi.line(0, 10, 15, 10);
    m.bgi.outtextxy(0, 20, "A");
    EXPECT_EQ(Ink(0, 0, 15, 3), (Box{0, 0, 15, 3, 64}));
    EXPECT_EQ(Pixel(15, 3), 12);
    EXPECT_EQ(Pixel(15, 10), 9);
    // The registers must hold the program's values again after all three drawing calls, or its
    // next direct write to video memory would go wrong.
    for (auto [index, value] : gc) EXPECT_EQ(m.vga.Gc(index), value) << int(index);
    EXPECT_EQ(m.vga.Seq(0x02), 0x01);
}

TEST_F(BgiTest, RgbPaletteLoadsTheDac) {
    Open();
    // The first argument is a DAC register and not a colour number from 0 to 15. By default
    // colours 8 and 15 point at registers 0x38 and 0x3F.
    m.bgi.setrgbpalette(0x38, 63, 42, 0);
    // 64 + 5 is 69, and its low six bits are 5.
    m.bgi.setrgbpalette(0x3F, 64 + 5, 1, 2);  // components keep six bits
    EXPECT_EQ(m.vga.Dac(0x38), (std::array<uint8_t, 3>{63, 42, 0}));
    EXPECT_EQ(m.vga.Dac(0x3F), (std::array<uint8_t, 3>{5, 1, 2}));
    EXPECT_EQ(m.vga.Dac(0x39), (std::array<uint8_t, 3>{21, 21, 63})) << "neighbour untouched";
}

TEST_F(BgiTest, PaletteCallsReachTheAttributeRegisters) {
    Open();
    const palettetype title = {16,
                               {0x00, 0x38, 0x07, 0x10, 0x02, 0x12, 0x01, 0x09, 0x0B, 0x14, 0x04,
                                0x18, 0x03, 0x3B, 0x3E, 0x3F}};
    m.bgi.setallpalette(&title);
    palettetype back{};
    m.bgi.getpalette(&back);
    EXPECT_EQ(back.size, 16);
    // The hardware register and the copy that getpalette returns are checked separately, as either
    // could miss the update.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.vga.Attr(static_cast<uint8_t>(i)), title.colors[i]) << i;
        EXPECT_EQ(back.colors[i], title.colors[i]) << i;
    }
    // Bit 5 of the attribute controller's index must be cleared to load the palette and set again
    // afterwards; while it is clear the screen shows no picture.
    EXPECT_NE(m.In(0x3C0) & 0x20, 0) << "the display owns the palette again";

    m.bgi.setpalette(14, 0x20);
    EXPECT_EQ(m.vga.Attr(14), 0x20);
    m.bgi.getpalette(&back);
    EXPECT_EQ(back.colors[14], 0x20);

    palettetype partial = title;
    // Entries of colors are signed, so -1 can mean "no change". Size stays 16 from the copy, and
    // entry 2 is the one real change.
    std::fill(std::begin(partial.colors), std::end(partial.colors), static_cast<signed char>(-1));
    partial.colors[2] = 0x2A;
    m.bgi.setallpalette(&partial);
    EXPECT_EQ(m.vga.Attr(2), 0x2A);
    EXPECT_EQ(m.vga.Attr(1), 0x38) << "-1 leaves an entry alone";
    EXPECT_EQ(m.vga.Attr(14), 0x20);
    EXPECT_EQ(m.bgi.graphresult(), grOk);

    // Palette values have six bits, 0 to 63, so 64 is the first one refused and the register keeps
    // its earlier value.
    partial.colors[2] = 64;
    m.bgi.setallpalette(&partial);
    EXPECT_EQ(m.bgi.graphresult(), grError);
    EXPECT_EQ(m.vga.Attr(2), 0x2A);
}

}  // namespace
}  // namespace platform
