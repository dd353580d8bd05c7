// The graphics library's text: both fonts with their metrics, every glyph
// inside its advance, the small font's layout and registration, justification
// and vertical text, read back from the four planes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/bgi/bgi_fixture.h"

namespace platform {
namespace {

TEST_F(BgiTest, TextMetrics) {
    Open();
    struct Case {
        int font, size;
        const char* text;
        // A width of -1 skips the width check, since the stroked font's widths differ by
        // character. The 8 x 8 font has exact numbers: five characters at size 3 are 5 * 8 * 3 =
        // 120 wide and 24 high.
        int width, height;
    };
    const Case cases[] = {
        {DEFAULT_FONT, 1, "Hello", 40, 8},    {DEFAULT_FONT, 3, "Hello", 120, 24},
        {DEFAULT_FONT, 1, "\x01\xff", 16, 8},  // glyphless codes still advance
        {SMALL_FONT, 4, "Hy", -1, 8},         {SMALL_FONT, 8, "Hy", -1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.font << " size " << c.size << " " << c.text);
        m.bgi.settextstyle(c.font, HORIZ_DIR, c.size);
        if (c.width >= 0) {
            EXPECT_EQ(m.bgi.textwidth(c.text), c.width);
        }
        EXPECT_EQ(m.bgi.textheight(c.text), c.height);
    }
    m.bgi.settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    EXPECT_GT(m.bgi.textwidth("w"), m.bgi.textwidth("i")) << "proportional";
    // Widths simply add up, with no kerning or extra gap between characters.
    EXPECT_EQ(m.bgi.textwidth("Wi"), m.bgi.textwidth("W") + m.bgi.textwidth("i"));
    // A code for which the stroked font has no glyph is as wide as a blank.
    EXPECT_EQ(m.bgi.textwidth("\x01"), m.bgi.textwidth(" "));
    // The bounds are loose on purpose: thirteen characters must come out narrower than the 104
    // pixels they take in the 8 x 8 font. The exact check is the doubling at size 8.
    const int at4 = m.bgi.textwidth("Emberfall 1.2");
    EXPECT_GT(at4, 40);
    EXPECT_LT(at4, 13 * 8);
    m.bgi.settextstyle(SMALL_FONT, HORIZ_DIR, 8);
    EXPECT_EQ(m.bgi.textwidth("Emberfall 1.2"), 2 * at4);
}

// Every code of both fonts: printable ASCII and FEh draw, inside the box that
// textwidth gives across; every other code (and the space) draws nothing.
TEST_F(BgiTest, GlyphsDrawInsideTheirAdvance) {
    Open();
    for (int font : {DEFAULT_FONT, SMALL_FONT}) {
        m.bgi.settextstyle(font, HORIZ_DIR, font == SMALL_FONT ? 4 : 1);
        const int h = m.bgi.textheight("Hy");
        // Descenders of the stroked font reach below its text height.
        const int lowest = font == SMALL_FONT ? h + 2 : h - 1;
        // Codes start at 1 because a 0 would end the string and leave nothing to draw.
        for (int code = 1; code < 256; ++code) {
            SCOPED_TRACE(testing::Message() << "font " << font << " code " << code);
            const char text[2] = {static_cast<char>(code), 0};
            Clear();
            m.bgi.outtextxy(100, 100, text);
            // The region begins 20 pixels left of and above the text point, so stray ink is caught
            // there. It also keeps the scan to 61 x 61 pixels for each of the 510 glyph checks,
            // instead of the whole screen.
            const Box ink = Ink(80, 80, 140, 140);
            // The 8 x 8 set has all of code page 437; the stroked font ASCII and FEh.
            const bool drawn = font == DEFAULT_FONT ? code != 0x20 && code != 0xFF
                                                    : (code > 0x20 && code < 0x7F) || code == 0xFE;
            // This has to be fatal: without ink the box is the empty default one, and its
            // coordinates mean nothing in the checks below.
            ASSERT_EQ(ink.count > 0, drawn);
            if (!drawn) continue;
            EXPECT_GE(ink.left, 100);
            // The advance covers columns 100 to 100 + width - 1, so the comparison is strict.
            EXPECT_LT(ink.right, 100 + m.bgi.textwidth(text));
            EXPECT_GE(ink.top, 100);
            EXPECT_LE(ink.bottom, 100 + lowest);
        }
    }
}

TEST_F(BgiTest, SmallFontLayout) {
    Open();
    m.bgi.settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    m.bgi.outtextxy(50, 50, "H");
    const Box cap = Screen();
    // Seven rows of ink compare with a text height of 8 at this size.
    EXPECT_EQ(cap.bottom - cap.top + 1, 7) << "capital height";
    EXPECT_LE(cap.bottom, 50 + m.bgi.textheight("H")) << "capitals sit inside the text box";
    Clear();
    m.bgi.outtextxy(50, 50, "Hg");
    // The H is the same as before, so the lower edge can only come from the g.
    EXPECT_GT(Screen().bottom, cap.bottom) << "descenders go below the baseline";
    Clear();
    m.bgi.outtextxy(50, 50, "0123456789");
    EXPECT_LE(Screen().bottom, 50 + m.bgi.textheight("0")) << "digits fit a cleared text box";
}

TEST_F(BgiTest, JustificationPlacesTheTextBoxAroundThePoint) {
    Open();
    const char* text = "Jw8";
    for (int font : {DEFAULT_FONT, SMALL_FONT}) {
        m.bgi.settextstyle(font, HORIZ_DIR, font == SMALL_FONT ? 4 : 2);
        // The offsets in the table below come from this font's own width and height. In -w / 2 the
        // division drops the fraction, so a width of 21 would move the text left by 10.
        const int w = m.bgi.textwidth(text);
        const int h = m.bgi.textheight(text);
        m.bgi.settextjustify(LEFT_TEXT, TOP_TEXT);
        Clear();
        m.bgi.outtextxy(300, 200, text);
        const Box reference = Screen();
        ASSERT_GT(reference.count, 0);
        struct Case {
            int horiz, vert, dx, dy;
        };
        const Case cases[] = {
            {CENTER_TEXT, TOP_TEXT, -w / 2, 0},         {RIGHT_TEXT, TOP_TEXT, -w, 0},
            {LEFT_TEXT, CENTER_TEXT, 0, -h / 2},        {LEFT_TEXT, BOTTOM_TEXT, 0, -h},
            {CENTER_TEXT, CENTER_TEXT, -w / 2, -h / 2}, {RIGHT_TEXT, BOTTOM_TEXT, -w, -h},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "font " << font << " " << c.horiz << c.vert);
            m.bgi.settextjustify(c.horiz, c.vert);
            Clear();
            m.bgi.outtextxy(300, 200, text);
            // The pixel count is carried over unchanged, so justification may shift the text but
            // must not clip or alter it.
            Box expected = reference;
            expected.left += c.dx;
            expected.right += c.dx;
            expected.top += c.dy;
            expected.bottom += c.dy;
            EXPECT_EQ(Screen(), expected);
        }
    }
}

TEST_F(BgiTest, VerticalTextReadsUpwardsInsideItsBox) {
    Open();
    m.bgi.settextstyle(DEFAULT_FONT, VERT_DIR, 1);
    // Width and height keep their meaning along and across the text, so on the screen w = 16 runs
    // down and h = 8 runs across.
    const int w = m.bgi.textwidth("AB");
    const int h = m.bgi.textheight("AB");
    m.bgi.outtextxy(100, 100, "AB");  // left, top: the box runs down from y
    const Box ink = Screen();
    EXPECT_GE(ink.left, 100);
    EXPECT_LT(ink.right, 100 + h);
    EXPECT_GT(ink.top, 100);
    EXPECT_LE(ink.bottom, 100 + w);
    // "A" comes first, at the lower end: "A" alone with its box 8 lower matches.
    const Box lowerHalf = Ink(100, 100 + w - 7, 107, 100 + w);
    Clear();
    // In the pair, A takes rows 109 to 116 and B the rows above. Alone, A has a box only 8 long,
    // so starting at y = 108 puts it on the same rows and the boxes can be compared directly.
    m.bgi.outtextxy(100, 100 + 8, "A");
    EXPECT_EQ(Screen(), lowerHalf);
}

// Graphics is opened by hand here, because the fixture's Open would register the small font as
// well.
TEST_F(BgiTest, SmallFontNeedsRegistration) {
    m.bgi.registerbgidriver(LinkedDriver::kEgaVga);
    int driver = VGA;
    int mode = VGAHI;
    m.bgi.initgraph(&driver, &mode, "");
    m.bgi.settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    EXPECT_EQ(m.bgi.graphresult(), grFontNotFound);
    textsettingstype ts{};
    m.bgi.gettextsettings(&ts);
    // The refused call leaves the previous font selected.
    EXPECT_EQ(ts.font, DEFAULT_FONT);
    // Registering after initgraph is enough; graphics need not be reopened before the font can be
    // selected.
    m.bgi.registerbgifont(LinkedFont::kSmall);
    m.bgi.settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    EXPECT_EQ(m.bgi.graphresult(), grOk);
    m.bgi.gettextsettings(&ts);
    EXPECT_EQ(ts.font, SMALL_FONT);
}

}  // namespace
}  // namespace platform
