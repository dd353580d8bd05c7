// The monochrome text mode (07h) and the text modes with other character
// heights (1111h, 1112h, 1114h after a mode set): what the BIOS data area,
// the CRT controller and the scan-out show.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "tests/support/registers.h"

namespace platform {
namespace {

constexpr uint16_t kCharHeight = 0x85;

Regs Call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return emberfall::testsupport::CallInt(m, 0x10, ax, bx, cx, dx);
}

// Character DBh as a full block of height lines, loaded with 1100h, which
// changes no row count.
constexpr uint8_t kBlock = 0xDB;
void LoadFullBlock(Machine& m, uint8_t height) {
    for (uint16_t i = 0; i < height; ++i) m.Write8(0x5000, i, 0xFF);
    Regs r;
    r.ax = 0x1100;
    r.bx = static_cast<uint16_t>(height << 8);
    r.cx = 1;
    r.dx = kBlock;
    r.es = 0x5000;
    r.bp = 0;
    m.Int(0x10, r);
}

std::vector<uint32_t> Picture(const Machine& m) {
    std::vector<uint32_t> p(static_cast<size_t>(m.vga.Width() * m.vga.Height()));
    m.vga.ScanOut(p.data());
    return p;
}

TEST(MonochromeText, ModeSetMovesTheAdapterToB000hAnd3B4h) {
    Machine m;
    Call(m, 0x0007);
    EXPECT_EQ(m.vga.mode(), 0x07);
    EXPECT_EQ(m.memory.Bda8(bda::kVideoMode), 0x07);
    EXPECT_EQ(m.memory.Bda16(bda::kCrtcBase), 0x3B4);
    EXPECT_EQ(m.memory.Bda16(bda::kEquipment) & 0x30, 0x30);
    EXPECT_EQ(m.memory.Bda16(bda::kPageSize), 0x1000);
    EXPECT_EQ(Call(m, 0x0F00).al(), 0x07);
    EXPECT_EQ(Call(m, 0x1200, 0x0010).bh(), 1);  // monochrome display addressing
    EXPECT_EQ(m.vga.Width(), 720);
    EXPECT_EQ(m.vga.Height(), 400);

    // The CRT controller answers at 3B4h/3B5h only; 3DAh and 3D5h float.
    m.Out(0x3B4, 0x0E);
    EXPECT_EQ(m.In(0x3B4), 0x0E);
    m.Out(0x3D4, 0x0F);
    EXPECT_EQ(m.In(0x3B4), 0x0E);
    EXPECT_EQ(m.In(0x3D5), 0xFF);
    EXPECT_EQ(m.In(0x3DA), 0xFF);
    bool retrace = false;
    for (int i = 0; i < 100'000 && !retrace; ++i) retrace = (m.In(0x3BA) & 0x08) != 0;
    EXPECT_TRUE(retrace);

    // Text output lands at B000h; B8000h is outside the window.
    Call(m, 0x0200, 0, 0, 0x0102);
    Call(m, 0x0E4D);
    EXPECT_EQ(m.Read8(0xB000, 2 * (80 + 2)), 'M');
    EXPECT_EQ(m.Read8(0xB800, 2 * (80 + 2)), 0xFF);
    EXPECT_EQ(m.vga.Crtc(0x0F), 80 + 3);  // hardware cursor through 3B4h

    // Back to colour: the colour addressing and equipment bits return.
    Call(m, 0x0003);
    EXPECT_EQ(m.memory.Bda16(bda::kCrtcBase), 0x3D4);
    EXPECT_EQ(m.memory.Bda16(bda::kEquipment) & 0x30, 0x20);
}

TEST(MonochromeText, AttributesShowAsOnAMonochromeDisplay) {
    constexpr uint32_t kBlack = 0x000000, kGrey = 0xAAAAAA, kWhite = 0xFFFFFF;
    struct Case {
        uint8_t mode;
        uint8_t attr;
        uint32_t dot;        // a dot of the glyph (the full block's first scan line)
        uint32_t blank;      // a dot of a blank cell
        uint32_t underline;  // the blank cell's last scan line, 9th dot
    };
    const Case cases[] = {
        {0x07, 0x07, kGrey, kBlack, kBlack},     // normal
        {0x07, 0x0F, kWhite, kBlack, kBlack},    // bright
        {0x07, 0x70, kBlack, kGrey, kGrey},      // reverse
        {0x07, 0x01, kGrey, kBlack, kGrey},      // underlined
        {0x07, 0x09, kWhite, kBlack, kWhite},    // bright underlined
        {0x07, 0x81, kGrey, kBlack, kGrey},      // blinking underlined: shown steady
        {0x07, 0x00, kBlack, kBlack, kBlack},    // invisible
        {0x07, 0x08, kBlack, kBlack, kBlack},    // intensity alone is black
        {0x07, 0x87, kGrey, kBlack, kBlack},     // blink bit, not a background
        {0x03, 0x01, 0x0000AA, kBlack, kBlack},  // colour: blue, no underline
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " attr " << int{c.attr});
        Machine m;
        Call(m, c.mode);
        const uint16_t seg = c.mode == 0x07 ? 0xB000 : 0xB800;
        LoadFullBlock(m, 16);
        m.Write8(seg, 0, kBlock);
        m.Write8(seg, 1, c.attr);
        m.Write8(seg, 2, ' ');
        m.Write8(seg, 3, c.attr);
        const std::vector<uint32_t> p = Picture(m);
        const int w = m.vga.Width();
        EXPECT_EQ(p[0], c.dot);
        EXPECT_EQ(p[9 + 3], c.blank);
        EXPECT_EQ(p[static_cast<size_t>(15 * w + 9 + 8)], c.underline);
        EXPECT_EQ(p[static_cast<size_t>(14 * w + 9 + 3)], c.blank);  // one line above
    }
}

TEST(CharacterHeight, FontLoadsRecalculateTheRowsOfTheTextMode) {
    struct Case {
        uint8_t mode;
        uint16_t ax;
        uint8_t height;
        uint8_t rows;
        uint16_t pageSize;
        int shownLines;
    };
    const Case cases[] = {
        {0x03, 0x1112, 8, 50, 0x2000, 400},
        {0x03, 0x1111, 14, 28, 0x1200, 392},
        {0x03, 0x1114, 16, 25, 0x1000, 400},
        {0x07, 0x1112, 8, 50, 0x2000, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " ax " << c.ax);
        Machine m;
        Call(m, c.mode);
        Call(m, 0x0501);
        Call(m, c.ax, 0x0000);
        Memory& mem = m.memory;
        EXPECT_EQ(mem.Bda8(bda::kRows), c.rows - 1);
        EXPECT_EQ(mem.Bda8(kCharHeight), c.height);
        EXPECT_EQ(mem.Bda16(bda::kPageSize), c.pageSize);
        EXPECT_EQ(mem.Bda8(bda::kActivePage), 0);
        EXPECT_EQ(m.vga.Crtc(0x09) & 0x1F, c.height - 1);
        EXPECT_EQ(m.vga.Crtc(0x0A), c.height - 2);
        EXPECT_EQ(m.vga.Crtc(0x0B), c.height - 1);
        EXPECT_EQ(m.vga.Height(), c.shownLines);
        if (c.mode == 0x07) {
            EXPECT_EQ(m.vga.Crtc(0x14) & 0x1F, c.height - 1);
        }
        Regs r = Call(m, 0x1130, 0x0000);
        EXPECT_EQ(r.cx, c.height);
        EXPECT_EQ(r.dl(), c.rows - 1);

        // Teletype fills every row and scrolls at the last one.
        for (int row = 0; row < c.rows; ++row) {
            Call(m, static_cast<uint16_t>(0x0E00 | ('A' + row % 26)));
            Call(m, 0x0E0D);
            Call(m, 0x0E0A);
        }
        const uint16_t seg = c.mode == 0x07 ? 0xB000 : 0xB800;
        EXPECT_EQ(m.Read8(seg, 0), 'B');  // 'A' scrolled off the top
        EXPECT_EQ(m.Read8(seg, static_cast<uint16_t>(160 * (c.rows - 2))), 'A' + (c.rows - 1) % 26);
        EXPECT_EQ(mem.Bda16(bda::kCursorPos) >> 8, c.rows - 1);

        // The last row's character shows on the last character row of the picture:
        // the full block's scan lines all lit, the row below the picture's end.
        LoadFullBlock(m, c.height);
        m.Write8(seg, static_cast<uint16_t>(160 * (c.rows - 1)), kBlock);
        const std::vector<uint32_t> p = Picture(m);
        const int w = m.vga.Width();
        for (int line = 0; line < c.height; ++line) {
            EXPECT_NE(p[static_cast<size_t>(((c.rows - 1) * c.height + line) * w)], 0u) << line;
        }
    }
}

TEST(CharacterHeight, PagesFollowTheNewPageSize) {
    Machine m;
    Call(m, 0x0003);
    Call(m, 0x1112, 0x0000);
    Call(m, 0x0503);
    EXPECT_EQ(m.memory.Bda16(bda::kPageStart), 0x6000);
    EXPECT_EQ(m.vga.StartAddress(), 0x3000);
    Call(m, 0x0504);  // a fifth 8000-byte page does not fit in 32 KiB
    EXPECT_EQ(m.memory.Bda8(bda::kActivePage), 3);
}

// The ROM character set of mode 03h as the scan-out (the window's and the
// PNG snapshot's picture) shows it: every character of code page 437 but NUL,
// the blank and FFh has ink, and box-drawing lines join across cells (the
// 9th column repeating the 8th) and rows.
TEST(TextFont, EveryCodePage437CharacterShowsAndLinesJoin) {
    Machine m;
    Call(m, 0x0003);
    auto cell = [&](int col, int row, uint8_t ch) {
        m.Write8(0xB800, static_cast<uint16_t>(row * 160 + col * 2), ch);
        m.Write8(0xB800, static_cast<uint16_t>(row * 160 + col * 2 + 1), 0x07);
    };
    for (int code = 0; code < 256; ++code)
        cell(code % 64, 8 + 2 * (code / 64), static_cast<uint8_t>(code));
    for (int col = 0; col < 3; ++col) cell(col, 0, 0xC4);
    for (int row = 1; row <= 3; ++row) cell(5, row, 0xB3);
    const std::vector<uint32_t> p = Picture(m);
    const int width = m.vga.Width();
    ASSERT_EQ(width, 720);
    auto lit = [&](int x, int y) { return p[static_cast<size_t>(y * width + x)] != 0; };
    for (int code = 0; code < 256; ++code) {
        const int x0 = (code % 64) * 9, y0 = (8 + 2 * (code / 64)) * 16;
        int ink = 0;
        for (int y = y0; y < y0 + 16; ++y) {
            for (int x = x0; x < x0 + 9; ++x) ink += lit(x, y) ? 1 : 0;
        }
        EXPECT_EQ(ink > 0, code != 0x00 && code != 0x20 && code != 0xFF) << std::hex << code;
    }
    // The horizontal line on the rows the 8 x 8 glyph's row 3 becomes.
    for (int x = 0; x < 27; ++x) EXPECT_TRUE(lit(x, 6) && lit(x, 7)) << x;
    for (int y = 16; y < 64; ++y) EXPECT_TRUE(lit(5 * 9 + 3, y)) << y;
}

}  // namespace
}  // namespace platform
