// The vga's change record and the scaled scan-out: which CPU writes, plane
// accesses and register changes mark which scan lines of the shown picture
// (and which mark none), and that a scan-out of some lines at a scale into a
// strided buffer matches the whole picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vga/vga.h"

namespace platform {
namespace {

class VgaChanges : public ::testing::Test {
  public:
    void Mode(uint8_t m) {
        vga.SetMode(m);
        Take();  // the mode set itself marks everything
    }
    void Out(uint16_t port, uint8_t v) { vga.Out(port, v); }
    void Crtc(uint8_t index, uint8_t v) {
        vga.Out(0x3D4, index);
        vga.Out(0x3D5, v);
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
    // The marked lines as "first-last" runs, "" for none.
    std::string Take() {
        Vga::LineSet lines;
        const bool any = vga.TakeChanges(&lines);
        std::string runs;
        for (int y = 0; y < vga.Height(); ++y) {
            if (!lines.test(static_cast<size_t>(y))) continue;
            const int first = y;
            while (y + 1 < vga.Height() && lines.test(static_cast<size_t>(y + 1))) ++y;
            if (!runs.empty()) runs += ",";
            runs += std::to_string(first) + "-" + std::to_string(y);
        }
        EXPECT_EQ(any, !runs.empty());
        return runs;
    }
    // Runs check once with each of the loops the processor has (the page
    // compare after a flip takes the widest the scan-out may use).
    static void EachLoop(const std::function<void()>& check) {
        for (const auto loop : {Vga::ScanOutLoop::kPortable, Vga::ScanOutLoop::kAvx512}) {
            Vga::LimitScanOutLoop(loop);
            if (Vga::ScanOutLoopInUse() != loop) continue;
            SCOPED_TRACE(testing::Message() << "loop " << int(loop));
            check();
        }
        Vga::LimitScanOutLoop(Vga::ScanOutLoop::kAvx512);
    }

    Clock clock;
    Vga vga{clock};
};

TEST_F(VgaChanges, GraphicsWritesMarkTheLinesThatShowThem) {
    const struct {
        const char* what;
        std::function<void(VgaChanges&)> change;
        const char* lines;
    } cases[] = {
        {"nothing", [](VgaChanges&) {}, ""},
        {"one byte of line 10", [](VgaChanges& t) { t.vga.WriteMem(10 * 80 + 5, 0xFF); }, "10-10"},
        {"the last byte of line 479", [](VgaChanges& t) { t.vga.WriteMem(479 * 80 + 79, 0x01); },
         "479-479"},
        {"bytes of lines 3 and 200",
         [](VgaChanges& t) {
             t.vga.WriteMem(3 * 80, 1);
             t.vga.WriteMem(200 * 80 + 40, 1);
         },
         "3-3,200-200"},
        {"a write past the shown page", [](VgaChanges& t) { t.vga.WriteMem(480 * 80 + 100, 1); },
         ""},
        {"a write with the map mask off",
         [](VgaChanges& t) {
             t.Out(0x3C4, 0x02);
             t.Out(0x3C5, 0x00);
             t.vga.WriteMem(0, 1);  // still counted: the record does not look at planes
             t.Out(0x3C5, 0x0F);
         },
         "0-0"},
        {"plane bytes named for writing",
         [](VgaChanges& t) { t.vga.Plane(1, 100 * 80, 160)[0] = 1; }, "100-101"},
        {"whole-plane access", [](VgaChanges& t) { t.vga.Plane(0)[0] = 1; }, "0-479"},
        {"a read", [](VgaChanges& t) { t.vga.ReadMem(50 * 80); }, ""},
        {"graphics controller and map mask registers",
         [](VgaChanges& t) {
             t.Out(0x3CE, 0x08);
             t.Out(0x3CF, 0x0F);
             t.Out(0x3CE, 0x05);
             t.Out(0x3CF, 0x02);
             t.Out(0x3C4, 0x02);
             t.Out(0x3C5, 0x03);
         },
         ""},
        {"a DAC entry", [](VgaChanges& t) { t.Dac(1, 63, 0, 0); }, "0-479"},
        {"a DAC entry rewritten as it was", [](VgaChanges& t) { t.Dac(1, 0, 0, 0x2A); }, ""},
        {"the DAC pixel mask", [](VgaChanges& t) { t.Out(0x3C6, 0x0F); }, "0-479"},
        {"a palette register", [](VgaChanges& t) { t.Attr(3, 0x3F); }, "0-479"},
        {"the start address, to bytes that look the same",
         [](VgaChanges& t) { t.Crtc(0x0C, 0x20); }, ""},
        // The new page starts 102.4 lines into the old one: the two bytes show
        // on new lines 7 and 300 and were shown on old lines 110 and 402.
        {"the start address, to a page whose lines 7 and 300 differ",
         [](VgaChanges& t) {
             t.vga.Plane(2, 0x2000 + 7 * 80 + 79, 1)[0] = 0x80;
             t.vga.Plane(0, 0x2000 + 300 * 80, 1)[0] = 0x01;
             t.Take();
             t.Crtc(0x0C, 0x20);
         },
         "7-7,110-110,300-300,402-402"},
        {"the start address, from a page written since the last look",
         [](VgaChanges& t) {
             t.vga.WriteMem(20 * 80 + 3, 0xFF);
             t.Crtc(0x0C, 0x20);
         },
         "20-20"},
        {"the start address rewritten as it was", [](VgaChanges& t) { t.Crtc(0x0C, 0x00); }, ""},
        {"the line compare", [](VgaChanges& t) { t.Crtc(0x18, 100); }, "0-479"},
        {"a locked CRT register", [](VgaChanges& t) { t.Crtc(0x01, 0x4E); }, ""},
        {"screen off",
         [](VgaChanges& t) {
             t.Out(0x3C4, 0x01);
             t.Out(0x3C5, 0x21);
         },
         "0-479"},
        {"a mode set", [](VgaChanges& t) { t.vga.SetMode(0x92); }, "0-479"},
    };
    for (const auto& c : cases) {
        Mode(0x12);
        c.change(*this);
        EXPECT_EQ(Take(), c.lines) << c.what;
        EXPECT_EQ(Take(), "") << c.what << ": the record is cleared";
    }
}

TEST_F(VgaChanges, StartAddressAndLineCompareDecideWhichWritesShow) {
    Mode(0x12);
    Crtc(0x0C, 0x4B);  // start at 19200: lines 0-479 show bytes 19200-57599
    Crtc(0x0D, 0x00);
    Take();
    vga.WriteMem(0, 1);
    vga.WriteMem(57600, 1);
    EXPECT_EQ(Take(), "") << "bytes outside the shown range";
    vga.WriteMem(19200 + 2 * 80, 1);
    EXPECT_EQ(Take(), "2-2");

    // Below scan line 99 the display starts again at address 0.
    Crtc(0x18, 99);
    Crtc(0x07, 0x2E);  // line compare bit 8 off (the lock lets only it through)
    Crtc(0x09, 0x00);  // and bit 9
    Take();
    vga.WriteMem(5 * 80, 1);
    EXPECT_EQ(Take(), "105-105");
}

TEST_F(VgaChanges, TextWritesMarkTheirCharacterRowAndFontLoadsEverything) {
    Mode(0x03);
    vga.WriteMem(0x18000 + 2 * (3 * 80 + 10), 'A');  // row 3, column 10
    EXPECT_EQ(Take(), "48-63");
    vga.WriteMem(0x18000 + 2 * (24 * 80 + 79) + 1, 0x1F);  // the last cell's attribute
    EXPECT_EQ(Take(), "384-399");

    // Plane 2 holds the glyphs: a change there can show anywhere.
    const uint8_t glyph[16] = {0xFF};
    vga.LoadFont(glyph, 1, 16, 'A');
    EXPECT_EQ(Take(), "0-399");
    Out(0x3C4, 0x02);
    Out(0x3C5, 0x04);  // plane 2 only, planar writes
    Out(0x3C4, 0x04);
    Out(0x3C5, 0x06);
    Out(0x3CE, 0x06);
    Out(0x3CF, 0x04);  // A0000h, 64K
    Take();
    vga.WriteMem(0x20 * 32, 0x18);
    EXPECT_EQ(Take(), "0-399");
}

// A scan-out of some lines at a scale into a wider buffer is the whole picture's
// pixels widened, and touches nothing outside its rows and columns.
TEST_F(VgaChanges, ScaledScanOutOfSomeLinesMatchesTheWholePicture) {
    for (uint8_t mode : {uint8_t{0x12}, uint8_t{0x10}, uint8_t{0x03}}) {
        vga.SetMode(mode);
        uint32_t seed = 7;
        for (int p = 0; p < 4; ++p) {
            for (uint32_t i = 0; i < Vga::kPlaneSize; ++i) {
                seed = seed * 1103515245 + 12345;
                if (mode != 0x03 || p < 2) vga.Plane(p)[i] = static_cast<uint8_t>(seed >> 16);
            }
        }
        const int w = vga.Width();
        const int h = vga.Height();
        std::vector<uint32_t> whole(static_cast<size_t>(w) * static_cast<size_t>(h));
        vga.ScanOut(whole.data());
        // Whole lines, and a column range that starts and ends inside a
        // character clock (widened to whole ones: 8 dots, 9 in text).
        const int dots = mode == 0x03 ? 9 : 8;
        const struct {
            int left, width, from, to;
        } ranges[] = {{0, w, 0, w}, {100, 150, 100 / dots * dots, (250 + dots - 1) / dots * dots}};
        for (const auto& range : ranges)
            for (int scale : {1, 2, 3}) {
                const int top = 17;
                const int count = 40;
                const size_t stride = static_cast<size_t>(w * scale + 5);
                std::vector<uint32_t> out(stride * static_cast<size_t>(count * scale + 1), 0xDEAD);
                if (range.width == w) {
                    vga.ScanOut(out.data(), stride, scale, top, count);
                } else {
                    vga.ScanOut(out.data(), stride, scale, top, count, range.left, range.width);
                }
                int wrong = 0;
                for (int r = 0; r < count * scale + 1; ++r) {
                    for (size_t x = 0; x < stride; ++x) {
                        const uint32_t got = out[static_cast<size_t>(r) * stride + x];
                        const bool inside = r < count * scale &&
                                            x >= static_cast<size_t>(range.from * scale) &&
                                            x < static_cast<size_t>(range.to * scale);
                        const uint32_t want = inside ? whole[static_cast<size_t>(top + r / scale) *
                                                                 static_cast<size_t>(w) +
                                                             x / static_cast<size_t>(scale)]
                                                     : 0xDEAD;
                        if (got != want) ++wrong;
                    }
                }
                EXPECT_EQ(wrong, 0)
                    << "mode " << int{mode} << " scale " << scale << " from " << range.left;
            }
        // Lines past the picture's end are clipped.
        std::vector<uint32_t> last(static_cast<size_t>(w) * 2, 0xDEAD);
        vga.ScanOut(last.data(), static_cast<size_t>(w), 1, h - 1, 5);
        EXPECT_EQ(last[0], whole[static_cast<size_t>(h - 1) * static_cast<size_t>(w)]);
        EXPECT_EQ(last[static_cast<size_t>(w)], 0xDEADu);
    }
}

// Which 16-pixel column blocks of each marked line can differ: those its
// written bytes fall in; after a page flip those where the shown bytes are not
// the ones shown at the last take; all of them after a register change.
TEST_F(VgaChanges, ColumnBlocksNameWhereInALineItChanged) {
    Mode(0x10);  // 640 x 350, two pages: the second at 8000h
    Vga::ColumnBlocks columns{};
    auto take = [&] {
        Vga::LineSet lines;
        vga.TakeChanges(&lines, &columns);
        return lines;
    };
    vga.WriteMem(10 * 80 + 20, 0xFF);           // byte 20: pixels 160-167
    vga.WriteMem(10 * 80 + 79, 0xFF);           // the last block
    vga.WriteMem(0x8000 + 30 * 80 + 40, 0xFF);  // the page not shown
    Vga::LineSet lines = take();
    EXPECT_EQ(lines.count(), 1u);
    EXPECT_EQ(columns[10], uint64_t{1} << 10 | uint64_t{1} << 39);

    // The shown page's line 5 and the other page's differ in byte 44 and in
    // line 30's (written above); line 10 is the same on both pages. Flipping
    // marks only those blocks.
    vga.Plane(1)[0x8000 + 5 * 80 + 44] = 0x0F;
    for (int p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < 80; ++i)
            vga.Plane(p)[0x8000 + 10 * 80 + i] = vga.Plane(p)[10 * 80 + i];
    }
    take();
    vga.Out(0x3D4, 0x0C);
    vga.Out(0x3D5, 0x80);
    lines = take();
    EXPECT_EQ(lines.count(), 2u);
    EXPECT_TRUE(lines.test(5) && lines.test(30));
    EXPECT_EQ(columns[5], uint64_t{1} << 22);
    EXPECT_EQ(columns[30], uint64_t{1} << 20);

    Dac(1, 63, 0, 0);
    lines = take();
    EXPECT_EQ(lines.count(), 350u);
    EXPECT_EQ(columns[349], ~uint64_t{0});
}

// The column blocks a line gets in the cases the plain one above does not
// show: each case acts after a mode 10h set (start address 0) and a take,
// and only its lines may be marked.
TEST_F(VgaChanges, ColumnBlocksAtTheEdges) {
    auto start = [](VgaChanges& t, uint16_t at) {
        t.Crtc(0x0C, static_cast<uint8_t>(at >> 8));
        t.Crtc(0x0D, static_cast<uint8_t>(at));
    };
    // Lines of n bytes (n 8-pixel character clocks), and a take.
    auto lineBytes = [](VgaChanges& t, uint8_t n) {
        t.Crtc(0x11, static_cast<uint8_t>(t.vga.Crtc(0x11) & 0x7F));
        t.Crtc(0x01, static_cast<uint8_t>(n - 1));
        t.Crtc(0x13, static_cast<uint8_t>(n / 2));
        t.Take();
    };
    const struct {
        const char* what;
        std::function<void(VgaChanges&)> act;
        std::vector<std::pair<int, uint64_t>> want;  // line, column blocks
    } cases[] = {
        {"a plane access counts only its bytes",
         [](VgaChanges& t) { t.vga.Plane(2, 10 * 80 + 3, 3); },
         {{10, 0b110}}},
        {"an odd start address: a written pair of bytes is two blocks of the line",
         [&](VgaChanges& t) {
             start(t, 1);
             t.Take();                                // the flip itself: the pages are alike
             t.vga.WriteMem(1 + 10 * 80 + 20, 0xFF);  // line byte 20, with byte 19 a pair
         },
         {{10, uint64_t{1} << 9 | uint64_t{1} << 10}}},
        {"a flip to a page written where it equals the page shown before marks nothing there",
         [&](VgaChanges& t) {
             t.vga.WriteMem(0x8000 + 7 * 80 + 2, 0x00);  // as page 0 is
             t.vga.Plane(3, 0x8000 + 12 * 80 + 70, 1)[0] = 0x01;
             start(t, 0x8000);
         },
         {{12, uint64_t{1} << 35}}},
        {"a flip after the page shown was written: the blocks it showed before",
         [&](VgaChanges& t) {
             start(t, 0x8000);
             t.Take();
             t.vga.WriteMem(0x8000 + 3 * 80 + 60, 0xFF);  // the page shown
             t.vga.WriteMem(3 * 80 + 60, 0xFF);           // and the same on the other
             start(t, 0);
         },
         {{3, uint64_t{1} << 30}}},
        {"a line of 84 bytes: a change in the last 4 after a flip",
         [&](VgaChanges& t) {
             lineBytes(t, 84);
             t.vga.Plane(0, 0x8000 + 2 * 84 + 82, 1)[0] = 0x80;
             start(t, 0x8000);
         },
         {{2, uint64_t{1} << 41}}},
        {"a line of 160 bytes: the last block holds every pixel from 1008 on (a write)",
         [&](VgaChanges& t) {
             lineBytes(t, 160);
             t.vga.WriteMem(4 * 160 + 150, 0xFF);
         },
         {{4, uint64_t{1} << 63}}},
        {"a line of 160 bytes: the last block holds every pixel from 1008 on (a scroll by 8 "
         "lines: line 12 shows at line 4)",
         [&](VgaChanges& t) {
             lineBytes(t, 160);
             t.vga.Plane(0, 12 * 160 + 159, 1)[0] = 0x01;
             t.vga.Plane(0, 12 * 160 + 1, 1)[0] = 0x01;
             t.Take();
             start(t, 8 * 160);
         },
         {{4, uint64_t{1} << 63 | 1u}, {12, uint64_t{1} << 63 | 1u}}},
    };
    EachLoop([&] {
        for (const auto& c : cases) {
            Mode(0x10);
            c.act(*this);
            Vga::LineSet lines;
            Vga::ColumnBlocks columns{};
            vga.TakeChanges(&lines, &columns);
            EXPECT_EQ(lines.count(), c.want.size()) << c.what;
            for (const auto& [line, want] : c.want) {
                EXPECT_TRUE(lines.test(static_cast<size_t>(line))) << c.what << ": line " << line;
                EXPECT_EQ(columns[static_cast<size_t>(line)], want) << c.what << ": line " << line;
            }
        }
    });
}

// Pages written here and there, flipped, flipped twice between takes and
// scrolled, as a program drawing sparks does: every pixel that differs from
// the picture at the last take is in a marked line's marked column block.
TEST_F(VgaChanges, EveryChangedPixelIsInAMarkedBlock) {
    EachLoop([this] {
        Mode(0x10);
        uint32_t seed = 3;
        auto rnd = [&seed](uint32_t n) {
            seed = seed * 1103515245 + 12345;
            return (seed >> 8) % n;
        };
        uint32_t start = 0;
        auto setStart = [&](uint32_t at) {
            start = at;
            Crtc(0x0C, static_cast<uint8_t>(at >> 8));
            Crtc(0x0D, static_cast<uint8_t>(at));
        };
        std::vector<uint32_t> before(640 * 350);
        std::vector<uint32_t> after(640 * 350);
        vga.ScanOut(before.data());
        int changedPixels = 0;
        for (int step = 0; step < 600; ++step) {
            for (uint32_t i = rnd(6); i > 0; --i) {
                const uint32_t at = (rnd(2) != 0 ? 0x8000u : 0u) + rnd(350 * 80);
                switch (rnd(3)) {
                    case 0:
                        vga.WriteMem(at, static_cast<uint8_t>(rnd(256)));
                        break;
                    case 1:
                        vga.Plane(static_cast<int>(rnd(4)), at, 1)[0] =
                            static_cast<uint8_t>(rnd(256));
                        break;
                    default:  // the same as the other page there
                        for (int p = 0; p < 4; ++p)
                            vga.Plane(p, at, 1)[0] = vga.Plane(p)[at ^ 0x8000];
                        Take();  // Plane(p) without a range counts everything
                        vga.ScanOut(before.data());
                        break;
                }
            }
            switch (rnd(8)) {
                case 0:
                case 1:
                case 2:
                    setStart(start ^ 0x8000);  // a flip
                    break;
                case 3:
                    setStart(start ^ 0x8000);
                    setStart(start ^ 0x8000);  // and back
                    break;
                case 4:
                    setStart(rnd(100) * 80 + (rnd(4) == 0 ? 1 : 0));  // a scroll
                    break;
                default:
                    break;
            }
            if (rnd(3) == 0) continue;
            Vga::LineSet lines;
            Vga::ColumnBlocks columns{};
            vga.TakeChanges(&lines, &columns);
            vga.ScanOut(after.data());
            for (size_t y = 0; y < 350; ++y) {
                for (size_t x = 0; x < 640; ++x) {
                    if (after[y * 640 + x] == before[y * 640 + x]) continue;
                    ++changedPixels;
                    ASSERT_TRUE(lines.test(y) && (columns[y] >> (x / 16) & 1u) != 0)
                        << "step " << step << ": pixel " << x << ", line " << y;
                }
            }
            before.swap(after);
        }
        EXPECT_GT(changedPixels, 1000);
    });
}

// The colours the scan-out keeps follow every register they come from.
TEST_F(VgaChanges, TheScanOutsColoursFollowTheDacAndThePalette) {
    Mode(0x12);
    vga.Plane(0)[0] = 0x80;  // pixel 0: colour 1
    std::vector<uint32_t> rgb(640 * 480);
    vga.ScanOut(rgb.data());
    EXPECT_EQ(rgb[0], 0x0000AAu);
    Dac(1, 63, 0, 0);
    vga.ScanOut(rgb.data());
    EXPECT_EQ(rgb[0], 0xFF0000u);
    Attr(1, 2);  // palette entry 1 -> DAC 2
    vga.ScanOut(rgb.data());
    EXPECT_EQ(rgb[0], 0x00AA00u);
    Attr(0x12, 0x0E);  // colour plane 0 off: pixel 0 shows colour 0
    vga.ScanOut(rgb.data());
    EXPECT_EQ(rgb[0], 0u);
}

}  // namespace
}  // namespace platform
