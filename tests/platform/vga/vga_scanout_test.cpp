// Scan-out of the VGA picture: geometry from the CRT controller, start address
// and line compare (page flipping and the split screen), the offset register,
// the palette path (colour plane enable, palette registers, colour select, DAC
// pixel mask, DAC) and the text mode character generator.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vga/vga.h"
#include "tests/support/planes.h"

namespace platform {
namespace {

// The 16 colours of the default palette as the DAC puts them out.
constexpr uint32_t kDefault[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class VgaScanOut : public ::testing::Test {
  protected:
    void Mode(uint8_t m) { vga.SetMode(m); }
    void Crtc(uint8_t index, uint8_t v) {
        vga.Out(0x3D4, index);
        vga.Out(0x3D5, v);
    }
    uint8_t CrtcRead(uint8_t index) {
        vga.Out(0x3D4, index);
        return vga.In(0x3D5);
    }
    void Attr(uint8_t index, uint8_t v) {
        vga.In(0x3DA);
        vga.Out(0x3C0, index);
        vga.Out(0x3C0, v);
        vga.Out(0x3C0, 0x20);
    }
    void Dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
        vga.Out(0x3C8, index);
        vga.Out(0x3C9, r);
        vga.Out(0x3C9, g);
        vga.Out(0x3C9, b);
    }
    // Colours all 8 pixels of one plane byte address.
    void Byte(uint32_t at, uint8_t colour) {
        for (int p = 0; p < 4; ++p) vga.Plane(p)[at & 0xFFFF] = (colour >> p & 1) != 0 ? 0xFF : 0;
    }
    const std::vector<uint32_t>& Shot() {
        shot.assign(static_cast<size_t>(vga.Width()) * static_cast<size_t>(vga.Height()), 0xDEAD);
        vga.ScanOut(shot.data());
        return shot;
    }
    uint32_t Pixel(int x, int y) const {
        return shot[static_cast<size_t>(y) * static_cast<size_t>(vga.Width()) +
                    static_cast<size_t>(x)];
    }
    // Colour index of a shown pixel, by the default palette; -1 if none matches.
    int Index(int x, int y) const {
        for (int c = 0; c < 16; ++c) {
            if (kDefault[c] == Pixel(x, y)) return c;
        }
        return -1;
    }

    Clock clock{Clock::Mode::kVirtual};
    Vga vga{clock};
    std::vector<uint32_t> shot;
};

TEST_F(VgaScanOut, GeometryComesFromTheCrtController) {
    struct Case {
        uint8_t mode;
        int width;
        int height;
    };
    for (const Case& c : {Case{0x03, 720, 400}, Case{0x10, 640, 350}, Case{0x12, 640, 480}}) {
        Mode(c.mode);
        EXPECT_EQ(vga.Width(), c.width) << "mode " << int(c.mode);
        EXPECT_EQ(vga.Height(), c.height) << "mode " << int(c.mode);
    }
    // A program that reprograms the controller sees its own geometry: unlock,
    // then give mode 12h the display end of a 350-line mode and 40 columns.
    Crtc(0x11, CrtcRead(0x11) & 0x7F);
    Crtc(0x07, 0x1F);
    Crtc(0x12, 0x5D);
    Crtc(0x01, 0x27);
    EXPECT_EQ(vga.Width(), 320);
    EXPECT_EQ(vga.Height(), 350);
}

TEST_F(VgaScanOut, DefaultPaletteShowsTheSixteenColours) {
    for (uint8_t mode : {uint8_t{0x10}, uint8_t{0x12}}) {
        Mode(mode);
        for (uint8_t c = 0; c < 16; ++c) Byte(c, c);
        Shot();
        for (int c = 0; c < 16; ++c) {
            EXPECT_EQ(Pixel(8 * c, 0), kDefault[c]) << "mode " << int(mode) << " colour " << c;
            EXPECT_EQ(Pixel(8 * c + 7, 0), kDefault[c]);
        }
        EXPECT_EQ(Pixel(8 * 16, 0), kDefault[0]);
    }
}

TEST_F(VgaScanOut, SplitScreenAndPageFlipInThePanelLayout) {
    Mode(0x12);
    // Memory row r carries its number in its first three bytes, a nibble each.
    for (uint32_t r = 0; r < 816; ++r) {
        Byte(r * 80, r & 15);
        Byte(r * 80 + 1, (r >> 4) & 15);
        Byte(r * 80 + 2, (r >> 8) & 15);
    }
    // The program's protocol: line compare low byte, then bit 8 by
    // read-modify-write of the overflow register (which the BIOS left write
    // protected except for that bit), then bit 9 cleared in maximum scan line.
    Crtc(0x18, 0x4F);
    Crtc(0x07, static_cast<uint8_t>((CrtcRead(0x07) & ~0x10) | 0x10));
    Crtc(0x09, CrtcRead(0x09) & ~0x40);
    ASSERT_EQ(vga.LineCompare(), 335);
    struct Page {
        uint16_t start;
        int firstRow;
    };
    for (const Page page : {Page{11520, 144}, Page{38400, 480}}) {
        vga.Out(0x3D4, 0x0D);
        vga.Out(0x3D5, static_cast<uint8_t>(page.start));
        vga.Out(0x3D4, 0x0C);
        vga.Out(0x3D5, static_cast<uint8_t>(page.start >> 8));
        Shot();
        for (int y = 0; y < 480; ++y) {
            const int row = y <= 335 ? page.firstRow + y : y - 336;
            const int shown = Index(0, y) | Index(8, y) << 4 | Index(16, y) << 8;
            ASSERT_EQ(shown, row) << "screen row " << y << " start " << page.start;
        }
    }
}

TEST_F(VgaScanOut, StartAddressOffsetAndWrapMatchAPlaneByPlaneReading) {
    struct Case {
        uint8_t mode;
        uint16_t start;
        uint8_t offset;
    };
    const Case cases[] = {
        {0x10, 0x8000, 0x28},  // the second display page of the 640 x 350 mode
        {0x10, 0x0005, 0x28},  // start in the middle of a row
        {0x12, 0x0000, 0x50},  // 160-byte rows: a virtual screen twice as wide
        {0x12, 0xFFD8, 0x28},  // the address counter wraps at 64K inside a row
    };
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " start " << c.start
                                        << " offset " << int(c.offset));
        Mode(c.mode);
        for (int p = 0; p < 4; ++p) {
            for (uint32_t i = 0; i < Vga::kPlaneSize; ++i) {
                seed = seed * 1103515245 + 12345;
                vga.Plane(p)[i] = static_cast<uint8_t>(seed >> 16);
            }
        }
        Crtc(0x0C, static_cast<uint8_t>(c.start >> 8));
        Crtc(0x0D, static_cast<uint8_t>(c.start));
        Crtc(0x13, c.offset);
        Shot();
        int wrong = 0;
        for (int y = 0; y < vga.Height(); ++y) {
            for (int x = 0; x < vga.Width(); ++x) {
                const uint32_t row = c.start + static_cast<uint32_t>(y) * c.offset * 2;
                int colour = emberfall::testsupport::PlanePixel(vga, x, 0, row);
                if (Pixel(x, y) != kDefault[colour]) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(VgaScanOut, EveryLoopMatchesAPlaneByPlaneReadingAtEveryScale) {
    // Each loop the processor has, at scales 1-3, for the whole width and for
    // column ranges that begin and end inside a run of 16 character clocks or
    // are narrower than one (an even and an odd count of clocks), from a start
    // address in the middle of a row.
    struct Range {
        int left, width;
    };
    const Range ranges[] = {{0, 640}, {8, 200}, {131, 300}, {0, 96}, {40, 8}};
    Mode(0x12);
    uint32_t seed = 777;
    for (int p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < Vga::kPlaneSize; ++i) {
            seed = seed * 1103515245 + 12345;
            vga.Plane(p)[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
    const uint32_t start = 0x0005;
    Crtc(0x0C, 0);
    Crtc(0x0D, start);
    const int height = 40;
    for (const auto loop :
         {Vga::ScanOutLoop::kPortable, Vga::ScanOutLoop::kAvx2, Vga::ScanOutLoop::kAvx512}) {
        Vga::LimitScanOutLoop(loop);
        if (Vga::ScanOutLoopInUse() != loop) continue;  // not on this processor
        for (int scale = 1; scale <= 3; ++scale) {
            for (const Range& r : ranges) {
                SCOPED_TRACE(testing::Message() << "loop " << int(loop) << " scale " << scale
                                                << " left " << r.left << " width " << r.width);
                const auto stride = static_cast<size_t>(640 * scale);
                std::vector<uint32_t> out(stride * static_cast<size_t>(height * scale), 0xDEAD);
                vga.ScanOut(out.data(), stride, scale, 0, height, r.left, r.width);
                const int from = r.left / 8 * 8;
                const int to = (r.left + r.width + 7) / 8 * 8;
                int wrong = 0;
                for (int y = 0; y < height * scale; ++y) {
                    for (int x = 0; x < 640 * scale; ++x) {
                        const int px = x / scale;
                        uint32_t expect = 0xDEAD;
                        if (px >= from && px < to) {
                            const uint32_t row = start + static_cast<uint32_t>(y / scale) * 80;
                            expect = kDefault[emberfall::testsupport::PlanePixel(vga, px, 0, row)];
                        }
                        if (out[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] != expect)
                            ++wrong;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
    Vga::LimitScanOutLoop(Vga::ScanOutLoop::kAvx512);
}

TEST_F(VgaScanOut, PalettePathGoesThroughPaletteRegisterColourSelectAndDac) {
    struct Case {
        uint8_t modeControl;
        uint8_t colourSelect;
        uint8_t pixelMask;
        uint8_t dacIndex;  // the entry that should be shown
    };
    const Case cases[] = {
        {0x01, 0x00, 0xFF, 0x21},  // palette register 5 = 21h
        {0x01, 0x04, 0xFF, 0x61},  // colour select bits 2-3 give DAC bits 6-7
        {0x81, 0x04, 0xFF, 0x41},  // bits 4-5 from colour select bits 0-1 (here 0)
        {0x81, 0x0E, 0xFF, 0xE1}, {0x01, 0x00, 0x0F, 0x01},  // the DAC pixel mask
    };
    Mode(0x12);
    Byte(0, 5);
    Attr(0x05, 0x21);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << int(c.dacIndex));
        Attr(0x10, c.modeControl);
        Attr(0x14, c.colourSelect);
        vga.Out(0x3C6, c.pixelMask);
        for (int i = 0; i < 256; ++i) Dac(static_cast<uint8_t>(i), 0, 0, 0);
        Dac(c.dacIndex, 63, 1, 31);
        Shot();
        EXPECT_EQ(Pixel(0, 0), 0xFF047Du);  // 6-bit to 8-bit: v << 2 | v >> 4
    }
}

TEST_F(VgaScanOut, ColourPlaneEnableMasksPlanesBeforeThePalette) {
    Mode(0x12);
    Byte(0, 0x0F);
    struct Case {
        uint8_t enable;
        uint32_t expect;
    };
    for (const Case c : {Case{0x0F, kDefault[15]}, Case{0x03, kDefault[3]},
                         Case{0x0C, kDefault[12]}, Case{0x00, kDefault[0]}}) {
        Attr(0x12, c.enable);
        Shot();
        EXPECT_EQ(Pixel(0, 0), c.expect) << "enable " << int(c.enable);
    }
}

TEST_F(VgaScanOut, PictureIsBlackWhileBlanked) {
    Mode(0x12);
    Byte(0, 0x0F);
    vga.In(0x3DA);
    vga.Out(0x3C0, 0x12);  // palette source cleared: the CPU owns the palette
    vga.Out(0x3C0, 0x0F);
    EXPECT_EQ(Shot()[0], 0u);
    vga.Out(0x3C0, 0x20);
    EXPECT_EQ(Shot()[0], kDefault[15]);
    vga.Out(0x3C4, 0x01);
    vga.Out(0x3C5, 0x21);  // screen off
    EXPECT_EQ(Shot()[0], 0u);
}

TEST_F(VgaScanOut, TextModeDrawsTheCharacterGenerator) {
    Mode(0x03);
    // Glyph 'A': a frame in the 8 columns; glyph C4h: a bar through the 8th
    // column on line 7; glyph 'B': its 8th column set on every line.
    uint8_t font[256 * 16] = {};
    for (int l = 0; l < 16; ++l) {
        font['A' * 16 + l] = l == 0 || l == 15 ? 0xFF : 0x81;
        font['B' * 16 + l] = 0x01;
    }
    font[0xC4 * 16 + 7] = 0xFF;
    vga.LoadFont(font, 256, 16);
    auto cell = [&](int col, int row, uint8_t ch, uint8_t attribute) {
        const uint32_t at = 0x18000 + static_cast<uint32_t>(row * 160 + col * 2);
        vga.WriteMem(at, ch);
        vga.WriteMem(at + 1, attribute);
    };
    cell(1, 2, 'A', 0x1E);   // yellow on blue
    cell(2, 2, 0xC4, 0x0A);  // line graphics: the 9th column repeats the 8th
    cell(3, 2, 'B', 0x0A);   // not line graphics: the 9th column is background
    cell(4, 2, 'A', 0xCF);   // bit 7 is the blink bit: background red, not bright
    Shot();
    const int y = 2 * 16;
    EXPECT_EQ(Pixel(9, y), kDefault[14]);
    EXPECT_EQ(Pixel(9 + 4, y + 5), kDefault[1]);
    EXPECT_EQ(Pixel(9 + 7, y + 5), kDefault[14]);
    EXPECT_EQ(Pixel(9 + 8, y), kDefault[1]);
    EXPECT_EQ(Pixel(18 + 8, y + 7), kDefault[10]);
    EXPECT_EQ(Pixel(18 + 8, y + 6), kDefault[0]);
    EXPECT_EQ(Pixel(27 + 7, y + 3), kDefault[10]);
    EXPECT_EQ(Pixel(27 + 8, y + 3), kDefault[0]);
    EXPECT_EQ(Pixel(36 + 3, y + 3), kDefault[4]);
    EXPECT_EQ(Pixel(0, 0), kDefault[0]);  // blank cells: space on black
    // With the blink bit off, attribute bit 7 is background intensity.
    Attr(0x10, 0x04);
    Shot();
    EXPECT_EQ(Pixel(36 + 3, y + 3), kDefault[12]);
    // The text starts where the start address says, in characters.
    Crtc(0x0C, 0x00);
    Crtc(0x0D, 80);
    Shot();
    EXPECT_EQ(Pixel(9, 16), kDefault[14]);
}

}  // namespace
}  // namespace platform
