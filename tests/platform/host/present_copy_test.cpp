// The present's pixel work without a display: which rectangles a change record
// of rows and column blocks becomes, and that the nearest-pixel copy of a
// rectangle puts the same pixels as mapping the whole picture does, there and
// nowhere else.
#include "platform/host/present_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "platform/host/present_plan.h"
#include "platform/machine.h"

namespace platform::host {

// For the failures' messages.
void PrintTo(const PictureRect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

namespace {

struct Mark {
    int first, last;  // rows
    uint64_t blocks;
};

void Set(const std::vector<Mark>& marks, Vga::LineSet* rows, Vga::ColumnBlocks* columns) {
    for (const Mark& m : marks) {
        for (int y = m.first; y <= m.last; ++y) {
            rows->set(static_cast<size_t>(y));
            (*columns)[static_cast<size_t>(y)] = m.blocks;
        }
    }
}

// A 640 x 480 picture at scale 1 (a put costs kPutCost picture pixels) or in
// 1600 x 1200 from 640 x 350 (some 175).
TEST(ChangedRects, TheCheapestRectanglesByTheCostOfAPut) {
    const struct {
        const char* what;
        int width, height, outW, outH;
        std::vector<Mark> marks;
        std::vector<PictureRect> want;
    } cases[] = {
        {"one block of one row", 640, 480, 640, 480, {{5, 5, 1u << 2}}, {{32, 5, 16, 1}}},
        {"a column going on down", 640, 480, 640, 480, {{10, 60, 1u}}, {{0, 10, 16, 51}}},
        {"blocks close together",
         640,
         480,
         640,
         480,
         {{3, 3, 1u << 1}, {9, 9, 1u << 2}},
         {{16, 3, 32, 7}}},
        {"blocks far apart in a row, at scale 1",
         640,
         480,
         640,
         480,
         {{0, 0, 1u | 1u << 30}},
         {{0, 0, 496, 1}}},
        {"blocks far apart in a row, at 2.5 x 3.4",
         640,
         350,
         1600,
         1200,
         {{0, 0, 1u | 1u << 30}},
         {{0, 0, 16, 1}, {480, 0, 16, 1}}},
        {"a few rows apart", 640, 480, 640, 480, {{0, 15, 1u}, {17, 31, 1u}}, {{0, 0, 16, 32}}},
        {"many rows apart",
         640,
         480,
         640,
         480,
         {{0, 9, 1u}, {210, 219, 1u}},
         {{0, 0, 16, 10}, {0, 210, 16, 10}}},
        {"clipped to the width", 600, 480, 600, 480, {{0, 0, ~uint64_t{0}}}, {{0, 0, 600, 1}}},
        {"changed all over", 640, 480, 640, 480, {{0, 479, ~uint64_t{0}}}, {{0, 0, 640, 480}}},
        {"the last block holds the rest of a wide line",
         1280,
         480,
         1280,
         480,
         {{0, 0, uint64_t{1} << 63}},
         {{1008, 0, 272, 1}}},
    };
    for (const auto& c : cases) {
        Vga::LineSet rows;
        Vga::ColumnBlocks columns{};
        Set(c.marks, &rows, &columns);
        EXPECT_EQ(ChangedRects(rows, columns, c.width, c.height, c.outW, c.outH), c.want) << c.what;
    }
}

// Sparks all over the sky: every changed block is in a rectangle inside the
// picture, in at most kMaxRects, whatever a put costs.
TEST(ChangedRects, EveryChangedBlockIsSent) {
    Vga::LineSet rows;
    Vga::ColumnBlocks columns{};
    uint32_t seed = 7;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245 + 12345;
        const auto y = static_cast<size_t>((seed >> 8) % 350);
        rows.set(y);
        columns[y] |= uint64_t{1} << (seed >> 20) % 40;
    }
    for (const int outW : {640, 1280, 1600, 6400}) {
        const int outH = outW * 350 / 640;
        const std::vector<PictureRect> rects = ChangedRects(rows, columns, 640, 350, outW, outH);
        EXPECT_LE(rects.size(), static_cast<size_t>(kMaxRects)) << outW;
        for (const PictureRect& r : rects) {
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= 640 &&
                        r.y + r.h <= 350)
                << outW;
        }
        for (int y = 0; y < 350; ++y) {
            for (int b = 0; b < 40; ++b) {
                if (!rows.test(static_cast<size_t>(y)) ||
                    (columns[static_cast<size_t>(y)] >> b & 1u) == 0)
                    continue;
                const bool sent =
                    std::any_of(rects.begin(), rects.end(), [&](const PictureRect& r) {
                        return r.x <= b * 16 && b * 16 + 16 <= r.x + r.w && r.y <= y &&
                               y < r.y + r.h;
                    });
                EXPECT_TRUE(sent) << outW << ": line " << y << " block " << b;
            }
        }
    }
}

TEST(ShownAt, TheOutputRowsShowingSomeLines) {
    // 350 lines on 1200 rows: row r shows line r * 350 / 1200.
    const OutputSpan s = ShownAt(100, 116, 1200, 350);
    EXPECT_EQ(NearestSource(s.first - 1, 1200, 350), 99);
    EXPECT_EQ(NearestSource(s.first, 1200, 350), 100);
    EXPECT_EQ(NearestSource(s.end - 1, 1200, 350), 115);
    EXPECT_EQ(NearestSource(s.end, 1200, 350), 116);
    EXPECT_EQ(ShownAt(0, 350, 1200, 350).end, 1200);
}

// Mode 10h with made-up planes, as 1600 x 1200 pixels through the whole
// picture's scan-out and the nearest-pixel map.
std::vector<uint32_t> Reference(const Machine& m, int outW, int outH) {
    const int w = m.vga.Width();
    const int h = m.vga.Height();
    std::vector<uint32_t> picture(static_cast<size_t>(w * h));
    m.vga.ScanOut(picture.data());
    std::vector<uint32_t> out(static_cast<size_t>(outW * outH));
    for (int r = 0; r < outH; ++r) {
        for (int c = 0; c < outW; ++c) {
            out[static_cast<size_t>(r * outW + c)] = picture[static_cast<size_t>(
                NearestSource(r, outH, h) * w + NearestSource(c, outW, w))];
        }
    }
    return out;
}

TEST(MappedCopy, ARectangleIsWhatTheWholeMapShowsThere) {
    Machine m;
    m.vga.SetMode(0x10);
    uint32_t seed = 3;
    for (int p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < 28000; ++i) {
            seed = seed * 1103515245 + 12345;
            m.vga.Plane(p)[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
    constexpr int kW = 1600;
    constexpr int kH = 1200;
    std::vector<uint32_t> out(static_cast<size_t>(kW * kH), 0xDEAD);
    MappedCopy copy;
    EXPECT_EQ(copy.Put(m, {0, 0, 640, 350}, kW, kH, out.data(), kW), (PictureRect{0, 0, kW, kH}));
    EXPECT_EQ(out, Reference(m, kW, kH));

    // A changed block: only the output pixels showing it are written, for a
    // rectangle on a block of 16 output columns, one that starts inside one
    // (output column 40) and one at the right edge.
    const PictureRect rects[] = {{64, 100, 64, 16}, {16, 200, 48, 5}, {624, 300, 16, 50}};
    for (const PictureRect& r : rects) {
        const std::vector<uint32_t> before = out;
        for (int y = r.y; y < r.y + r.h; ++y)
            m.vga.Plane(2)[static_cast<uint32_t>(y * 80 + r.x / 8 + 1)] ^= 0xFF;
        const PictureRect o = copy.Put(m, r, kW, kH, out.data(), kW);
        const std::vector<uint32_t> want = Reference(m, kW, kH);
        int wrong = 0;
        for (int row = 0; row < kH; ++row) {
            for (int c = 0; c < kW; ++c) {
                const auto at = static_cast<size_t>(row * kW + c);
                const bool inside = c >= o.x && c < o.x + o.w && row >= o.y && row < o.y + o.h;
                if (out[at] != (inside ? want[at] : before[at])) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << r.x;
        const OutputSpan across = ShownAt(r.x, r.x + r.w, kW, 640);
        const OutputSpan down = ShownAt(r.y, r.y + r.h, kH, 350);
        EXPECT_EQ(o, (PictureRect{across.first, down.first, across.end - across.first,
                                  down.end - down.first}));
        EXPECT_NE(out, before) << r.x;
    }
}

}  // namespace
}  // namespace platform::host
