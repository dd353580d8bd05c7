// The text screen as hosts read it (characters, attributes, cursor, rows) in
// the monochrome mode and in 50-row text, and the terminal's rendition of
// colour and monochrome attributes.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/terminal_host.h"
#include "platform/host/text_screen.h"
#include "platform/machine.h"

namespace platform::host {
namespace {

// Drives a Machine through BIOS video calls on interrupt 0x10, then checks what CaptureTextScreen
// and TextSnapshot make of the screen. Call loads the registers for one such call, and Type writes
// a string through it one character at a time. The second test needs no machine: it checks the
// escape sequence TerminalSgr gives for single attribute bytes.
void Call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0, uint16_t cx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    m.Int(0x10, r);
}

void Type(Machine& m, const std::string& text) {
    // Function 0x0E writes at the cursor and moves it on. The cast to uint8_t keeps a negative
    // char from spilling into the function number in the high byte.
    for (char ch : text) Call(m, static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(ch)));
}

TEST(TextScreen, CapturesEveryTextModeTheBiosSets) {
    struct Case {
        const char* name;
        uint16_t mode;
        uint16_t font;  // 0: the mode's own
        int rows;
        bool monochrome;
    };
    const Case cases[] = {
        {"colour 80x25", 0x03, 0, 25, false},
        {"monochrome 80x25", 0x07, 0, 25, true},
        {"colour 80x50", 0x03, 0x1112, 50, false},
        {"monochrome 80x50", 0x07, 0x1112, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        Call(m, c.mode);
        // The font is loaded after the mode, since setting a mode brings back its own font. The
        // 8-line font 0x1112 fits 50 rows into 400 scan lines.
        if (c.font != 0) Call(m, c.font);
        Call(m, 0x0200, 0, 0x0000);
        Type(m, "top");
        // DX holds the row in its high byte and the column in its low one: 0x1805 is row 24,
        // column 5.
        Call(m, 0x0200, 0, static_cast<uint16_t>((c.rows - 1) << 8 | 5));
        Type(m, "bottom");
        // Function 0x09 leaves the cursor where it is, so it stays at column 5 + 6 = 11, on the U.
        Call(m, 0x0900 | 'U', 0x0001, 0, 1);  // underlined / blue, at the cursor

        TextScreen screen;
        CaptureTextScreen(m, &screen);
        EXPECT_TRUE(InTextMode(m));
        EXPECT_EQ(screen.columns, 80);
        EXPECT_EQ(screen.rows, c.rows);
        EXPECT_EQ(screen.monochrome, c.monochrome);
        EXPECT_TRUE(screen.cursorVisible);
        EXPECT_EQ(screen.cursorRow, c.rows - 1);
        EXPECT_EQ(screen.cursorColumn, 11);
        EXPECT_EQ(screen.At(c.rows - 1, 11), (TextCell{'U', 0x01}));

        // Blanks at the end of a row are dropped but leading ones kept, so 25 rows give 23 empty
        // lines between the two texts.
        std::string expected = "top\n";
        for (int row = 1; row < c.rows - 1; ++row) expected += "\n";
        expected += "     bottomU\n";
        EXPECT_EQ(TextSnapshot(screen), expected);
    }
}

// With blink on, bit 7 is left out of the background: 0xC1 gives red, 41, but bright red, 101,
// with blink off. In monochrome, a low digit of 1 or 9 underlines only when bits 4 to 6 are clear.
TEST(TerminalRendition, ColourAndMonochromeAttributes) {
    struct Case {
        uint8_t attr;
        bool blink;
        bool monochrome;
        const char* sgr;
    };
    const Case cases[] = {
        {0x07, true, false, "\x1b[0;37;40m"},   {0x1E, true, false, "\x1b[0;93;44m"},
        {0xC1, true, false, "\x1b[0;34;41m"},   {0xC1, false, false, "\x1b[0;34;101m"},
        {0x07, true, true, "\x1b[0;37;40m"},    {0x0F, true, true, "\x1b[0;97;40m"},
        {0x70, true, true, "\x1b[0;30;47m"},    {0x01, true, true, "\x1b[0;4;37;40m"},
        {0x89, true, true, "\x1b[0;4;97;40m"},  {0x00, true, true, "\x1b[0;30;40m"},
        {0x08, true, true, "\x1b[0;30;40m"},    {0xF0, false, true, "\x1b[0;30;107m"},
        {0x81, false, true, "\x1b[0;4;37;40m"},  // bit 7 takes no part in the underline rule
        {0x11, true, true, "\x1b[0;37;47m"},     // a background: no underline
    };
    for (const Case& c : cases) {
        // Widened to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message()
                     << int{c.attr} << " blink " << c.blink << " mono " << c.monochrome);
        EXPECT_EQ(TerminalSgr(c.attr, c.blink, c.monochrome), c.sgr);
    }
}

}  // namespace
}  // namespace platform::host
