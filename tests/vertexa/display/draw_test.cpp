// Direct plane drawing on the virtual PC's vga: what the routines leave in the
// four bit planes (through the adapter's set/reset, latches, bit mask and map
// mask), where they clip, and the registers they leave behind. Also the letter
// font's table, colours and spacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "tests/support/planes.h"
#include "vertexa/display/bitmap_font.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"

namespace vertexa {
namespace {

struct IgnoreFatal : FatalSink {
    void Fatal(const char*) override {}
};

using emberfall::testsupport::Pixels;

// A 640 x 480 16-colour screen drawn directly, no graphics library involved.
class DrawTest : public ::testing::Test {
  protected:
    DrawTest() {
        m.vga.SetMode(0x12);
        SetWindow({0, 0, 639, 479});
    }

    void SetWindow(ClipRect clip) {
        DrawState& s = ctx.drawState();
        s.clip = clip;
        s.innerClip = {static_cast<int16_t>(clip.left + 1), static_cast<int16_t>(clip.top + 1),
                       static_cast<int16_t>(clip.right - 1), static_cast<int16_t>(clip.bottom - 1)};
    }

    int Pixel(int x, int y, uint32_t base = 0) const {
        return emberfall::testsupport::PlanePixel(m.vga, x, y, base);
    }
    Pixels Lit(int width = 640, int height = 480, uint32_t base = 0) const {
        return emberfall::testsupport::LitPixels(m.vga, width, height, base);
    }
    void Fill(int colour) { emberfall::testsupport::FillPlanes(m.vga, colour); }

    // The registers every routine but DrawLine leaves as the library keeps them.
    void ExpectRegistersReset() const {
        EXPECT_EQ(m.vga.Gc(5), 0);
        EXPECT_EQ(m.vga.Gc(3), 0);
        EXPECT_EQ(m.vga.Gc(8), 0xFF);
        EXPECT_EQ(m.vga.Gc(1), 0);
        EXPECT_EQ(m.vga.Seq(2), 0x0F);
    }

    // Leaves the registers as a previous routine might have: read mode 1, XOR,
    // a partial bit mask, and for the set/reset routines set/reset on all
    // planes, for images two planes in the map mask. (Images expect set/reset
    // off and pixels all planes enabled, as every routine but DrawLine leaves
    // them.)
    void Disturb(bool forImage = false) {
        m.OutW(0x3CE, 0x0805);
        m.OutW(0x3CE, 0x1803);
        m.OutW(0x3CE, 0x0F08);
        if (forImage) {
            m.OutW(0x3C4, 0x0302);
        } else {
            m.OutW(0x3CE, 0x0F01);
        }
    }

    platform::Machine m;
    IgnoreFatal fatal;
    DisplayContext ctx{m, fatal};
};

TEST_F(DrawTest, PutPixelClipsToTheWindowInclusive) {
    SetWindow({10, 20, 109, 69});
    const struct {
        int16_t x, y;
        bool drawn;
    } cases[] = {
        {0, 0, true},    {99, 49, true}, {99, 0, true},  {0, 49, true},     {100, 49, false},
        {99, 50, false}, {-1, 0, false}, {0, -1, false}, {-10, -20, false},
    };
    for (const auto& c : cases) {
        Fill(0);
        Disturb();
        PutPixel(ctx, c.x, c.y, 13);
        Pixels expected;
        if (c.drawn) expected.insert({10 + c.x, 20 + c.y});
        EXPECT_EQ(Lit(120, 80), expected) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(Pixel(10 + c.x, 20 + c.y), 13);
        }
        ExpectRegistersReset();  // also when nothing was drawn
    }
}

TEST_F(DrawTest, PutPixelKeepsTheOtherBitsOfItsByteThroughTheLatches) {
    Fill(6);
    PutPixel(ctx, 11, 3, 9);
    for (int x = 8; x < 16; ++x) EXPECT_EQ(Pixel(x, 3), x == 11 ? 9 : 6) << x;
}

TEST_F(DrawTest, PutPixelDrawsWithTheFunctionInForce) {
    Fill(3);
    m.OutW(0x3CE, 0x1803);  // XOR with the latches
    PutPixel(ctx, 5, 5, 5);
    EXPECT_EQ(Pixel(5, 5), 3 ^ 5);
    PutPixel(ctx, 6, 5, 5);  // the first call put the function back to replace
    EXPECT_EQ(Pixel(6, 5), 5);
}

TEST_F(DrawTest, PutPixelFollowsTheDrawPage) {
    ctx.drawState().drawSegment = 0xA800;
    PutPixel(ctx, 1, 2, 15);
    ctx.drawState().drawSegment = 0xA000;
    ctx.drawState().drawOffset = 11520;
    PutPixel(ctx, 3, 4, 14);
    EXPECT_EQ(Lit(640, 100, 0x8000), (Pixels{{1, 2}}));
    EXPECT_EQ(Lit(640, 100, 11520), (Pixels{{3, 4}}));
    EXPECT_TRUE(Lit(640, 100, 0).empty());
}

TEST_F(DrawTest, DrawPlusNeedsItsCentreInTheInnerRectangle) {
    SetWindow({100, 50, 199, 99});  // inner rectangle 101..198 x 51..98
    const struct {
        int16_t x, y;
        bool drawn;
    } cases[] = {
        {0, 0, true},     // centre on the inner corner, arms reach the window edge
        {97, 47, true},   // the far inner corner
        {-1, 0, false},   // centre on the window's left edge
        {0, -1, false},   // on its top edge
        {98, 47, false},  // on its right edge
        {97, 48, false},  // on its bottom edge
    };
    for (const auto& c : cases) {
        Fill(0);
        Disturb();
        DrawPlus(ctx, c.x, c.y, 4, 12);
        Pixels expected;
        int cx = 101 + c.x;
        int cy = 51 + c.y;
        if (c.drawn) expected = {{cx, cy}, {cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
        EXPECT_EQ(Lit(220, 120), expected) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(Pixel(cx, cy), 12);
            EXPECT_EQ(Pixel(cx - 1, cy), 4);
            EXPECT_EQ(Pixel(cx, cy + 1), 4);
        }
        ExpectRegistersReset();
    }
}

struct LineCase {
    const char* name;
    ClipRect window;
    int16_t x1, y1, x2, y2;
    Pixels expected;  // screen coordinates
};

Pixels Segment(int x1, int y1, int x2, int y2) {
    Pixels p;
    if (x1 == x2) {
        for (int y = y1; y <= y2; ++y) p.insert({x1, y});
    } else if (y1 == y2) {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) p.insert({x, y1});
    } else {
        for (int i = 0; i <= std::abs(x2 - x1); ++i) {
            p.insert({x1 + (x2 > x1 ? i : -i), y1 + (y2 > y1 ? i : -i)});
        }
    }
    return p;
}

// The pixels of several segments together.
Pixels Join(std::initializer_list<Pixels> parts) {
    Pixels p;
    for (const Pixels& part : parts) p.insert(part.begin(), part.end());
    return p;
}

TEST_F(DrawTest, DrawLinePixelsAndClipping) {
    const ClipRect screen{0, 0, 639, 479};
    const ClipRect box{100, 100, 199, 149};
    const LineCase cases[] = {
        {"shallow", screen, 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"shallow reversed", screen, 3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"steep", screen, 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"steep leftward", screen, 1, 0, 0, 3, {{1, 0}, {1, 1}, {0, 2}, {0, 3}}},
        {"shallow with a tied error", screen, 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"leftward with a tied error",
         screen,
         4,
         0,
         0,
         2,
         {{4, 0}, {3, 1}, {2, 1}, {1, 2}, {0, 2}}},
        {"steep with a tied error", screen, 0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {"steep leftward across a byte",
         screen,
         9,
         0,
         7,
         4,
         {{9, 0}, {8, 1}, {8, 2}, {7, 3}, {7, 4}}},
        {"steep rightward across a byte",
         screen,
         6,
         0,
         8,
         4,
         {{6, 0}, {7, 1}, {7, 2}, {8, 3}, {8, 4}}},
        {"diagonal leftward across a byte", screen, 9, 0, 6, 3, Segment(9, 0, 6, 3)},
        {"single point", screen, 7, 7, 7, 7, {{7, 7}}},
        {"across bytes", screen, 5, 9, 20, 9, Segment(5, 9, 20, 9)},
        {"window-relative", box, 0, 0, 5, 5, Segment(100, 100, 105, 105)},
        {"both ends above", box, 10, -20, 50, -1, {}},
        {"both ends below", box, 10, 50, 50, 80, {}},
        {"above to below", box, 50, -50, 50, 100, Segment(150, 100, 150, 149)},
        {"below to above", box, 50, 100, 50, -50, Segment(150, 100, 150, 149)},
        {"into the corner", box, -10, -10, 20, 20, Segment(100, 100, 120, 120)},
        {"out of the right edge", box, 90, 10, 120, 10, Segment(190, 110, 199, 110)},
        {"wholly left", box, -30, 5, -1, 20, {}},
        {"passing the corner", box, -10, 5, 5, -10, {}},
        {"right to left across", box, 130, 40, -30, 40, Segment(100, 140, 199, 140)},
        // Screen (102, 90) to (96, 160): both rows are cut with the slope of the
        // whole line, -6 / 70 (the top end stays at x 102, -0.86 truncated
        // toward zero); the left edge then with the slope of what is left,
        // 49 / -6 (y 149 - 32.67 becomes 117). Leaves (102, 100) to (100, 117).
        {"cut at the top, the bottom and the left, quotients toward zero", box, 2, -10, -4, 60,
         Join({Segment(102, 100, 102, 104), Segment(101, 105, 101, 112),
               Segment(100, 113, 100, 117)})},
        {"coordinates that overflow 16 bits", box, -30000, 10, 30000, 10, {}},
    };
    for (const auto& c : cases) {
        Fill(0);
        SetWindow(c.window);
        DrawLine(ctx, c.x1, c.y1, c.x2, c.y2, 10, 0);
        EXPECT_EQ(Lit(), c.expected) << c.name;
        for (const auto& [x, y] : c.expected) EXPECT_EQ(Pixel(x, y), 10) << c.name;
    }
}

TEST_F(DrawTest, DrawLineWrapsInTheSegmentAsThePageDoes) {
    // A page that ends one byte into its second row's last byte: from there on,
    // a steep line's rows and a shallow line's last byte are at the segment's
    // start.
    const uint32_t base = 0x10000 - 2 * 80 + 1;
    ctx.drawState().drawOffset = static_cast<uint16_t>(base);
    Fill(0);
    DrawLine(ctx, 3, 0, 3, 4, 9, 0);
    DrawLine(ctx, 624, 1, 639, 1, 9, 0);
    Pixels expected = Segment(3, 0, 3, 4);
    expected.merge(Segment(624, 1, 639, 1));
    EXPECT_EQ(Lit(640, 5, base), expected);
    // Seen from the segment's start: bytes 0, 1, 81 and 161.
    expected = Join({Segment(0, 0, 7, 0), Segment(11, 0, 11, 2)});
    EXPECT_EQ(Lit(640, 3, 0), expected);

    // A page whose first byte is the segment's last: a leftward line steps
    // from the segment's start back to its end.
    ctx.drawState().drawOffset = 0xFFFF;
    Fill(0);
    DrawLine(ctx, 12, 0, 3, 0, 9, 0);
    EXPECT_EQ(Lit(640, 1, 0xFFFF), Segment(3, 0, 12, 0));
}

TEST_F(DrawTest, DrawLineClipsAShallowDiagonalAtBothEdges) {
    SetWindow({100, 100, 199, 149});
    Fill(0);
    // From (70, 90) to (250, 150) in screen space, a third of a row per column:
    // cut at the top to (100, 100), at the bottom to (247, 149), then at the
    // right edge to (199, 133).
    DrawLine(ctx, -30, -10, 150, 50, 7, 0);
    Pixels lit = Lit();
    ASSERT_EQ(lit.size(), 100u);  // one pixel in every column of the window
    EXPECT_EQ(*lit.begin(), std::make_pair(100, 100));
    EXPECT_EQ(*lit.rbegin(), std::make_pair(199, 133));
    for (const auto& [x, y] : lit) {
        EXPECT_TRUE(y >= 100 && y <= 133) << x << "," << y;
    }
}

TEST_F(DrawTest, DrawLineInXorModeRemovesItself) {
    Fill(5);
    DrawLine(ctx, 10, 10, 40, 25, 3, 1);
    EXPECT_EQ(Pixel(10, 10), 5 ^ 3);
    EXPECT_EQ(Pixel(40, 25), 5 ^ 3);
    EXPECT_EQ(Pixel(10, 11), 5);  // off the line
    DrawLine(ctx, 10, 10, 40, 25, 3, 1);
    DrawLine(ctx, 40, 60, 45, 20, 9, 1);
    DrawLine(ctx, 45, 20, 40, 60, 9, 1);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) ASSERT_EQ(Pixel(x, y), 5) << x << "," << y;
    }
}

TEST_F(DrawTest, DrawLineLeavesItsRegistersSet) {
    DrawLine(ctx, 0, 0, 10, 0, 6, 1);
    EXPECT_EQ(m.vga.Gc(3), 0x18);
    EXPECT_EQ(m.vga.Gc(0), 6);
    EXPECT_EQ(m.vga.Gc(1), 0x0F);
    DrawLine(ctx, 0, 0, 10, 0, 6, 0);
    EXPECT_EQ(m.vga.Gc(3), 0);
}

TEST_F(DrawTest, DrawPointListSkipsPointsOutsideTheWindow) {
    SetWindow({0, 0, 639, 335});
    // Records of the projection's layout: x, y, visible, then a second page.
    struct Record {
        int16_t x, y;
        uint8_t rest[6];
    };
    static_assert(sizeof(Record) == 10);
    const Record records[] = {
        {5, 6, {}},
        {639, 335, {}},
        {static_cast<int16_t>(0x8000 | 7), 8, {}},  // marked invisible by the projection
        {640, 1, {}},
        {3, 336, {}},
        {-1, 4, {}},
        {100, 0, {}},
    };
    Disturb();
    DrawPointList(ctx, records, 7, sizeof(Record), 11);
    EXPECT_EQ(Lit(), (Pixels{{5, 6}, {639, 335}, {100, 0}}));
    EXPECT_EQ(Pixel(639, 335), 11);
    ExpectRegistersReset();

    Fill(0);
    DrawPointList(ctx, records, 0, sizeof(Record), 11);
    EXPECT_TRUE(Lit().empty());
}

// An image of the given size and plane bytes.
std::vector<uint8_t> Image(uint16_t bytes, uint16_t rows, const std::vector<uint8_t>& planes) {
    std::vector<uint8_t> image(4 + planes.size());
    image[0] = static_cast<uint8_t>(bytes);
    image[1] = static_cast<uint8_t>(bytes >> 8);
    image[2] = static_cast<uint8_t>(rows);
    image[3] = static_cast<uint8_t>(rows >> 8);
    std::copy(planes.begin(), planes.end(), image.begin() + 4);
    return image;
}

// Colour of pixel (x, y) of an image.
int ImagePixel(const std::vector<uint8_t>& image, int x, int y) {
    int bytes = image[0];
    int size = bytes * image[2];
    int colour = 0;
    for (int p = 0; p < 4; ++p) {
        if (image[4 + static_cast<size_t>(p * size + y * bytes + x / 8)] & (0x80 >> (x & 7))) {
            colour |= 1 << p;
        }
    }
    return colour;
}

TEST_F(DrawTest, PutImageAtAlignedAndUnalignedPositions) {
    // Two rows, two bytes: every plane its own pattern, so colours vary per pixel.
    const auto image = Image(2, 2,
                             {0xF0, 0x0F, 0xAA, 0x55,    // plane 0
                              0xCC, 0x33, 0x0F, 0xF0,    // plane 1
                              0xFF, 0x00, 0x81, 0x18,    // plane 2
                              0x3C, 0xC3, 0x00, 0xFF});  // plane 3
    SetWindow({16, 40, 639, 479});
    for (int16_t x : {int16_t{0}, int16_t{3}, int16_t{5}, int16_t{8}, int16_t{13}}) {
        Fill(6);
        Disturb(true);
        PutImage(ctx, image.data(), x, 2, 0);
        const int left = 16 + x;
        for (int y = 40; y < 46; ++y) {
            for (int sx = 0; sx < 64; ++sx) {
                bool inside = sx >= left && sx < left + 16 && y >= 42 && y < 44;
                int expected = inside ? ImagePixel(image, sx - left, y - 42) : 6;
                ASSERT_EQ(Pixel(sx, y), expected) << "x " << x << " at " << sx << "," << y;
            }
        }
        ExpectRegistersReset();
    }
}

TEST_F(DrawTest, PutImageOneByteWideAtXThreeTouchesTwoBytesPerRow) {
    const auto image = Image(1, 1, {0xFF, 0x00, 0xFF, 0x00});  // colour 5 across
    Fill(0);
    m.vga.Plane(1)[0] = 0xFF;  // colour 2 under the image's first byte
    m.vga.Plane(1)[1] = 0xFF;
    PutImage(ctx, image.data(), 3, 0, 0);
    // Bits 4..0 of byte 0 and bits 7..5 of byte 1 take colour 5; the rest keep 2.
    EXPECT_EQ(m.vga.Plane(0)[0], 0x1F);
    EXPECT_EQ(m.vga.Plane(0)[1], 0xE0);
    EXPECT_EQ(m.vga.Plane(1)[0], 0xE0);
    EXPECT_EQ(m.vga.Plane(1)[1], 0x1F);
    EXPECT_EQ(m.vga.Plane(2)[0], 0x1F);
    EXPECT_EQ(m.vga.Plane(2)[1], 0xE0);
}

TEST_F(DrawTest, PutImageInXorModeTwiceRestores) {
    const auto image = Image(1, 2, {0xF0, 0x0F, 0xFF, 0x00, 0x3C, 0x3C, 0x01, 0x80});
    Fill(9);
    PutImage(ctx, image.data(), 21, 30, 1);
    EXPECT_EQ(Pixel(21, 30), 9 ^ ImagePixel(image, 0, 0));
    PutImage(ctx, image.data(), 21, 30, 1);
    for (int y = 28; y < 34; ++y) {
        for (int x = 16; x < 40; ++x) ASSERT_EQ(Pixel(x, y), 9) << x << "," << y;
    }
}

TEST_F(DrawTest, RecolourImageReplacesOneColourOnly) {
    auto image = Image(1, 1, {0xF0, 0xCC, 0xAA, 0x00});  // colours 7 3 5 1 6 2 4 0
    RecolourImage(ctx, image.data(), 5, 12);
    const int expected[8] = {7, 3, 12, 1, 6, 2, 4, 0};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(ImagePixel(image, x, 0), expected[x]) << x;
    EXPECT_TRUE(Lit().empty());  // nothing drawn
    RecolourImage(ctx, image.data(), 0, 15);
    EXPECT_EQ(ImagePixel(image, 7, 0), 15);
    EXPECT_EQ(ImagePixel(image, 0, 0), 7);
}

TEST(LetterGlyphs, InkFillsEachAdvanceWidthAndNoMore) {
    const int widths[kLetterGlyphCount] = {7, 6, 6, 6, 5, 5, 7, 6, 1, 5, 6, 6, 7, 6, 7, 5, 7, 5,
                                           5, 7, 6, 7, 7, 8, 7, 8, 5, 5, 5, 5, 5, 4, 5, 5, 1, 3,
                                           5, 1, 7, 5, 5, 5, 6, 4, 4, 3, 5, 5, 5, 5, 5, 5};
    for (int g = 0; g < kLetterGlyphCount; ++g) {
        const uint8_t* r = kLetterGlyphs.data() + g * kGlyphRecordSize;
        ASSERT_EQ(r[0] | (r[1] << 8), widths[g]) << g;
        ASSERT_EQ(r[2] | (r[3] << 8), 1) << g;
        ASSERT_EQ(r[4] | (r[5] << 8), 13) << g;
        uint8_t columns = 0;
        for (size_t row = 0; row < kGlyphRows; ++row) {
            uint8_t bits = r[6 + row];
            for (int p = 1; p < 4; ++p) ASSERT_EQ(r[6 + p * kGlyphRows + row], bits) << g;
            columns = static_cast<uint8_t>(columns | bits);
        }
        // Colour 15 on 0, ink in the first and the last column of the width.
        EXPECT_EQ(columns, static_cast<uint8_t>(0xFF << (8 - widths[g]))) << g;
    }
}

class FontTest : public DrawTest {
  protected:
    LetterGlyphTable glyphs = kLetterGlyphs;
    BitmapFont font{ctx, glyphs.data(), kLetterGlyphCount};

    // Whether the glyph's cell at screen (left, top) shows its ink in colour
    // fg on bg, exactly as the glyph table has it.
    void ExpectGlyphAt(char letter, int left, int top, int fg, int bg) {
        int g = letter >= 'A' && letter <= 'Z' ? letter - 'A' : letter - 71;
        const uint8_t* rows = kLetterGlyphs.data() + g * kGlyphRecordSize + 6;
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 8; ++x) {
                int expected = (rows[y] & (0x80 >> x)) ? fg : bg;
                ASSERT_EQ(Pixel(left + x, top + y), expected) << letter << " " << x << "," << y;
            }
        }
    }
};

TEST_F(FontTest, CreatedWhiteOnBlackWithSpacingTwo) {
    EXPECT_EQ(font.foreground(), 15);
    EXPECT_EQ(font.previousForeground(), 15);
    EXPECT_EQ(font.background(), 0);
    EXPECT_EQ(font.previousBackground(), 0);
    EXPECT_EQ(font.spacing(), 2);
    EXPECT_EQ(font.glyphCount(), 52);
}

TEST_F(FontTest, DrawBitmapTextSpacing) {
    SetWindow({40, 100, 639, 479});
    Fill(7);
    DrawBitmapText(font, "Ab c", 3, 10);
    const int left = 43;
    ExpectGlyphAt('A', left, 110, 15, 0);
    ExpectGlyphAt('b', left + 9, 110, 15, 0);   // 7 + 2
    ExpectGlyphAt('c', left + 22, 110, 15, 0);  // then 5 + 2, then 6 for the space
    // The cells are 8 wide: the gaps between them keep the background.
    for (int x : {left - 1, left + 8, left + 17, left + 21, left + 30}) {
        EXPECT_EQ(Pixel(x, 110), 7) << x;
    }
    ExpectRegistersReset();
}

TEST_F(FontTest, CharactersOutsideTheLettersAdvanceThreeSpacings) {
    Fill(0);
    // Digits and punctuation below A are blanks; codes between Z and a fall on U..Z.
    DrawBitmapText(font, "1.[", 0, 0);
    ExpectGlyphAt('U', 12, 0, 15, 0);
    Fill(0);
    font.setSpacing(1);
    DrawBitmapText(font,
                   "\xFE"
                   "a",
                   0, 0);
    ExpectGlyphAt('a', 3, 0, 15, 0);
}

TEST_F(FontTest, SetBitmapFontColoursRecoloursEveryGlyph) {
    SetBitmapFontColours(font, 4, 1);
    EXPECT_EQ(font.previousForeground(), 15);
    EXPECT_EQ(font.foreground(), 4);
    Fill(0);
    DrawBitmapText(font, "Zz", 0, 0);
    ExpectGlyphAt('Z', 0, 0, 4, 1);
    ExpectGlyphAt('z', 10, 0, 4, 1);
    // Swapping the colours: the old foreground's pixels take the new one, all
    // others (the background, here the new foreground) the new background.
    SetBitmapFontColours(font, 1, 4);
    EXPECT_EQ(font.previousForeground(), 4);
    EXPECT_EQ(font.previousBackground(), 1);
    DrawBitmapText(font, "Q", 0, 20);
    ExpectGlyphAt('Q', 0, 20, 1, 4);
}

}  // namespace
}  // namespace vertexa
