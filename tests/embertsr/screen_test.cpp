// The text-screen primitives and the mark-up: escapes, repeats, loops,
// margins, saved positions, scrolling at the last row, formatted messages and
// the hardware cursor, on the colour screen and through CGA retrace waiting.
#include <gtest/gtest.h>

#include <string>

#include "embertsr/trap.h"
#include "platform/machine.h"

namespace embertsr {
namespace {

using platform::Machine;

// Reads n cells from column from on; the cast to char keeps the low byte of each cell, the
// character, and drops the attribute in the high byte. Cells are numbered through the whole
// screen, so row 1, column 4 on an 80-column screen is cell 84.
std::string Row(Machine& m, const ScreenState& s, int row, int from = 0, int n = 80) {
    std::string out;
    for (int c = from; c < from + n; ++c) {
        out += static_cast<char>(get_cell(m, s, static_cast<uint16_t>(row * s.scr_width + c)));
    }
    return out;
}

uint8_t AttrAt(Machine& m, const ScreenState& s, int row, int col) {
    return static_cast<uint8_t>(get_cell(m, s, static_cast<uint16_t>(row * s.scr_width + col)) >>
                                8);
}

struct Screen {
    Machine m;
    ScreenState s{};
    // chk_video has to come first: it fills in s, and fill_cells takes the cell count scr_words
    // from there. 0x0720 is a blank in attribute 07h.
    Screen() {
        chk_video(m, s);
        fill_cells(m, s, 0, 0x0720, s.scr_words);
    }
};

TEST(Screen, TheColourScreenIsSensed) {
    Screen t;
    EXPECT_EQ(t.s.vid_seg, 0xB800);
    EXPECT_EQ(t.s.vid_port, 0x3DA);
    EXPECT_EQ(t.s.scr_width, 80);
    EXPECT_EQ(t.s.scr_len, 25);
    EXPECT_EQ(t.s.vid_type, vtype::kVga);
    EXPECT_EQ(t.s.retrace, 0);
    EXPECT_EQ(t.s.vid_mode, 3);
}

TEST(Screen, MarkupEscapesRepeatsAndLoops) {
    const uint8_t attrs[4] = {0x1B, 0x1E, 0x1F, 0x19};
    struct Case {
        const char* what;
        std::string text;
        std::string shown;  // from column 0 of row 0
    };
    // Worked counts: in the loop, B is 42h, so the section shows 42h - 40h + 1 = 3 times. Code 83h
    // adds three dashes to the one already shown, which makes four. Code D3h fills columns 0 to
    // 76, so the bar lands in column 77, three short of the width of 80.
    const Case cases[] = {
        {"backquote, backslash, backquote", "a`\\`b", "a`b"},
        {"two backquotes", "a``b", "a`b"},
        {"a loop shows its section (code - 40h) + 1 times", "`@ab`B.", "ababab."},
        {"spaces by count", "x`\x03y", "x   y"},
        {"repeat the byte before, n more times", "-`\x83|", "----|"},
        {"repeat up to a column from the right", "=`\xD3|", std::string(77, '=') + "|"},
        {"repeat to the last column", "#`e", std::string(80, '#')},
        {"a backslash shows any byte", "`\\@`\\`", "@`"},
        {"saved position comes back at the end", "ab`cde", "abde"},
        {"right margin then repeat", "ab`]`m-`r", "ab"},
        {"a code outside the table is ignored", "a`~b", "ab"},
        {"a backquote before the end ends the text", "ab`", "ab"},
    };
    for (const Case& c : cases) {
        Screen t;
        dspf(t.m, t.s, c.text, attrs, 4);
        // Compares just the cells that the expected text covers; what stands to the right of them
        // is not looked at.
        EXPECT_EQ(Row(t.m, t.s, 0, 0, static_cast<int>(c.shown.size())), c.shown) << c.what;
    }
}

TEST(Screen, NewLinesKeepTheLeftMarginAndSetTheRightOne) {
    Screen t;
    const uint8_t attrs[4] = {0x1B, 0x1E, 0x1F, 0x19};
    t.s.crs_x = 4;
    // The text starts at column 4 and ends before column 10. The code m goes down a row, back to
    // column 4, and makes 10 the right margin, so the repeat fills columns 6 to 9 with y. The code
    // n goes back to column 0 instead. The digits 2 and 1 pick attrs[2] and attrs[1].
    dspf(t.m, t.s, "`2abcdef`mxy`r`n`1z", attrs, 4);
    EXPECT_EQ(Row(t.m, t.s, 0, 4, 6), "abcdef");
    EXPECT_EQ(AttrAt(t.m, t.s, 0, 4), 0x1F);
    EXPECT_EQ(Row(t.m, t.s, 1, 0, 11), "    xyyyyy ");  // the y repeated to column 10
    EXPECT_EQ(Row(t.m, t.s, 2, 0, 1), "z");
    EXPECT_EQ(AttrAt(t.m, t.s, 2, 0), 0x1E);
}

TEST(Screen, PositionsAreStoredWhereTheRecordHasRoom) {
    Screen t;
    uint16_t words[4] = {};
    // Room for two column and row pairs. The third position, after the e, finds the record full
    // and is dropped, so used stays 2.
    PositionRecord rec{words, 2, 0};
    dspf(t.m, t.s, "ab`pcd`n`pe`p", nullptr, 0, &rec);
    EXPECT_EQ(rec.used, 2);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], 0);
    EXPECT_EQ(words[3], 1);
}

TEST(Screen, ALineOnTheLastRowScrollsTheScreenUp) {
    for (bool markup : {false, true}) {
        Screen t;
        put_bytes(t.m, t.s, 0, reinterpret_cast<const uint8_t*>("top"), 3, 0x07);
        put_bytes(t.m, t.s, 80, reinterpret_cast<const uint8_t*>("second"), 6, 0x07);
        t.s.crs_y = 24;
        t.s.crs_x = 0;
        t.s.vid_atr = 0x07;
        if (markup) {
            dspf(t.m, t.s, "last`nnew", nullptr, 0);
        } else {
            scr_printf(t.m, t.s, " ** %s\n%d", "last", 7);
        }
        EXPECT_EQ(Row(t.m, t.s, 0, 0, 6), "second") << markup;
        EXPECT_EQ(Row(t.m, t.s, 23, 0, markup ? 4 : 7), markup ? "last" : " ** las") << markup;
        EXPECT_EQ(Row(t.m, t.s, 24, 0, 3), markup ? "new" : "7  ") << markup;
        EXPECT_EQ(t.s.crs_y, 24);
    }
}

TEST(Screen, FormattedOutputHandlesControlBytesAndMovesTheCursor) {
    Screen t;
    t.s.vid_atr = 0x07;
    // The tab goes to column 8, the backspace lets d replace c there, and the carriage return lets
    // X replace a. The line feed also returns to column 0, since -12% starts there.
    scr_printf(t.m, t.s, "ab\tc\bd\rX\n%d%%", -12);
    EXPECT_EQ(Row(t.m, t.s, 0, 0, 9), "Xb      d");
    EXPECT_EQ(Row(t.m, t.s, 1, 0, 4), "-12%");
    EXPECT_EQ(t.m.memory.Bda8(platform::bda::kCursorPos), 4);
    EXPECT_EQ(t.m.memory.Bda8(platform::bda::kCursorPos + 1), 1);
    t.m.Out(0x3D4, 0x0F);
    EXPECT_EQ(t.m.In(0x3D5), 80 + 4);
}

TEST(Screen, ALongLineWrapsAtTheRightEdge) {
    Screen t;
    t.s.vid_atr = 0x07;
    t.s.crs_x = 78;
    scr_printf(t.m, t.s, "abcd");
    EXPECT_EQ(Row(t.m, t.s, 0, 78, 2), "ab");
    EXPECT_EQ(Row(t.m, t.s, 1, 0, 2), "cd");
}

TEST(Screen, CgaAccessesWaitForTheRetraceAndStillLandInPlace) {
    Screen t;
    // chk_video leaves retrace at 0 on this machine, so the waiting path has to be switched on by
    // hand.
    t.s.retrace = 0xFF;
    t.s.vid_atr = 0x1E;
    scr_printf(t.m, t.s, "snow");
    EXPECT_EQ(Row(t.m, t.s, 0, 0, 4), "snow");
    EXPECT_EQ(AttrAt(t.m, t.s, 0, 0), 0x1E);
}

}  // namespace
}  // namespace embertsr
