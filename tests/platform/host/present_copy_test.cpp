// The present's pixel work without a display: which rectangles a change record
// of rows and column blocks becomes, and that the nearest-pixel copy of a
// rectangle puts the same pixels as mapping the whole picture does, there and
// nowhere else.
#include "platform/host/present_copy.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/present_plan.h"
#include "platform/machine.h"

namespace platform::host {
namespace {

TEST(ChangedRects, BandsOfRowsAndRunsOfColumnBlocks) {
    struct Mark {
        int first, last;  // rows
        uint64_t blocks;
    };
    const struct {
        const char* what;
        int width;
        std::vector<Mark> marks;
        std::vector<PictureRect> want;
    } cases[] = {
        {"one block of one row", 640, {{5, 5, 1u << 2}}, {{128, 5, 64, 1}}},
        {"a band's rows share its rectangle",
         640,
         {{3, 3, 1u << 1}, {9, 9, 1u << 2}},
         {{64, 3, 128, 7}}},
        {"a column going on down is one rectangle", 640, {{10, 60, 1u}}, {{0, 10, 64, 51}}},
        {"separate runs", 640, {{0, 0, 0b1011u}}, {{0, 0, 128, 1}, {192, 0, 64, 1}}},
        {"clipped to the width", 600, {{0, 0, ~uint64_t{0}}}, {{0, 0, 600, 1}}},
        {"a gap between bands",
         640,
         {{0, 15, 1u}, {17, 31, 1u}},
         {{0, 0, 64, 16}, {0, 17, 64, 15}}},
    };
    for (const auto& c : cases) {
        Vga::LineSet rows;
        Vga::ColumnBlocks columns{};
        for (const Mark& m : c.marks) {
            for (int y = m.first; y <= m.last; ++y) {
                rows.set(static_cast<size_t>(y));
                columns[static_cast<size_t>(y)] = m.blocks;
            }
        }
        EXPECT_EQ(ChangedRects(rows, columns, c.width, 480), c.want) << c.what;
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

    // A changed block: only the output pixels showing it are written.
    const std::vector<uint32_t> before = out;
    for (int y = 100; y < 116; ++y) m.vga.Plane(2)[static_cast<uint32_t>(y * 80 + 9)] ^= 0xFF;
    const PictureRect o = copy.Put(m, {64, 100, 64, 16}, kW, kH, out.data(), kW);
    const std::vector<uint32_t> want = Reference(m, kW, kH);
    int wrong = 0;
    for (int r = 0; r < kH; ++r) {
        for (int c = 0; c < kW; ++c) {
            const auto at = static_cast<size_t>(r * kW + c);
            const bool inside = c >= o.x && c < o.x + o.w && r >= o.y && r < o.y + o.h;
            if (out[at] != (inside ? want[at] : before[at])) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(o, (PictureRect{160, ShownAt(100, 116, kH, 350).first, 160,
                              ShownAt(100, 116, kH, 350).end - ShownAt(100, 116, kH, 350).first}));
    EXPECT_NE(out, before);
}

}  // namespace
}  // namespace platform::host
