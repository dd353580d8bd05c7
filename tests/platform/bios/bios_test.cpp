// BIOS timer, time of day, video and serial services, and the state the
// power-on leaves in the BIOS data area.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/bios/font8x8.h"
#include "platform/machine.h"
#include "tests/support/registers.h"

namespace platform {
namespace {

uint32_t ReadTicks(Machine& m, uint8_t* midnight = nullptr) {
    Regs r;
    r.ax = 0x0000;
    m.Int(0x1A, r);
    if (midnight != nullptr) *midnight = r.al();
    return (static_cast<uint32_t>(r.cx) << 16) | r.dx;
}

void SetTicks(Machine& m, uint32_t t) {
    Regs r;
    r.ax = 0x0100;
    r.cx = static_cast<uint16_t>(t >> 16);
    r.dx = static_cast<uint16_t>(t);
    m.Int(0x1A, r);
}

TEST(BiosTimer, TickCountFollowsVirtualTime) {
    Machine m;
    uint32_t start = ReadTicks(m);
    m.Sleep(1'000'000);
    uint32_t passed = ReadTicks(m) - start;
    EXPECT_GE(passed, 18u);
    EXPECT_LE(passed, 19u);
    // The data area word that programs read directly agrees.
    EXPECT_EQ(m.memory.Read16(bda::kSegment, bda::kTickCount),
              static_cast<uint16_t>(start + passed));
}

TEST(BiosTimer, BusyWaitsOnTheTickCountEnd) {
    // Programs wait for the count to move either through interrupt 1Ah or by
    // reading the data area word; with a virtual clock each poll is what moves
    // time. The loop bound only keeps a broken clock from hanging the test.
    struct Case {
        const char* name;
        uint32_t (*read)(Machine&);
    };
    const Case cases[] = {
        {"interrupt 1Ah", [](Machine& m) { return ReadTicks(m); }},
        {"0040:006C",
         [](Machine& m) { return uint32_t{m.Read16(bda::kSegment, bda::kTickCount)}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        const uint32_t start = c.read(m);
        const uint64_t startUs = m.clock.NowUs();
        int polls = 0;
        while (c.read(m) - start < 2 && polls < 100'000) ++polls;
        EXPECT_EQ(c.read(m) - start, 2u);
        // Two ticks of 54.9 ms: more than one tick of time and less than three.
        EXPECT_GT(m.clock.NowUs() - startUs, 54'925u);
        EXPECT_LT(m.clock.NowUs() - startUs, 3 * 54'925u);
    }
}

TEST(BiosTimer, MidnightWrapSetsTheFlagOnce) {
    Machine m;
    SetTicks(m, Clock::kTicksPerDay - 2);
    m.Sleep(200'000);  // three or four ticks
    uint8_t midnight = 0;
    uint32_t t = ReadTicks(m, &midnight);
    EXPECT_LT(t, 3u);
    EXPECT_EQ(midnight, 1);
    ReadTicks(m, &midnight);
    EXPECT_EQ(midnight, 0);
    EXPECT_EQ(m.memory.Bda8(bda::kMidnight), 0);
}

TEST(BiosTimer, EachTickCallsTheUserHookAndEndsTheInterrupt) {
    Machine m;
    int hooks = 0;
    m.SetVector(0x1C, m.RegisterHandler([&](Regs&) { ++hooks; }));
    unsigned eois = m.pic.EoiCount(0);
    uint32_t start = ReadTicks(m);
    m.Sleep(550'000);
    int ticks = static_cast<int>(ReadTicks(m) - start);
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(hooks, ticks);
    EXPECT_EQ(m.pic.EoiCount(0) - eois, static_cast<unsigned>(ticks));
}

TEST(BiosTimer, MaskedTimerLineStopsTheCount) {
    Machine m;
    uint32_t start = ReadTicks(m);
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) | 0x01));
    m.Sleep(1'000'000);
    EXPECT_EQ(ReadTicks(m), start);
}

TEST(BiosTimer, RealTimeClockReadsTheMachineClockInBcd) {
    Machine m;               // starts 1993-06-04 12:00:00
    m.Sleep(3'723'000'000);  // 1 h 2 min 3 s later
    Regs r;
    r.ax = 0x0200;
    m.Int(0x1A, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.cx, 0x1302);
    EXPECT_EQ(r.dh(), 0x03);
    r.ax = 0x0400;
    m.Int(0x1A, r);
    EXPECT_EQ(r.cx, 0x1993);
    EXPECT_EQ(r.dx, 0x0604);
}

TEST(BiosTimer, RealTimeClockDateIsTheLocalDateAsDosHasIt) {
    // Two hours east of UTC, half an hour after local midnight: UTC is still
    // on the day before.
    Machine m;
    m.clock = Clock(Clock::Mode::kVirtual, 30 * 60 * 1000, 739'195'200 + 37'800);
    Regs r;
    r.ax = 0x0400;
    m.Int(0x1A, r);
    EXPECT_EQ(r.cx, 0x1993);
    EXPECT_EQ(r.dx, 0x0605);
    EXPECT_EQ(m.dos.GetDate().day, 5);
}

struct ModeCase {
    uint8_t mode;
    uint16_t pageSize;
    uint8_t rows;
    uint8_t charHeight;
};

TEST(BiosVideo, ModeSetFillsTheDataArea) {
    const std::vector<ModeCase> cases = {
        {0x03, 0x1000, 25, 16},
        {0x10, 0x8000, 25, 14},
        {0x12, 0xA000, 30, 16},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Machine m;
        Regs r;
        r.ax = 0x0200;
        r.bx = 0x0100;
        r.dx = 0x0305;
        m.Int(0x10, r);  // cursor somewhere on page 1 beforehand
        r.ax = c.mode;
        m.Int(0x10, r);
        EXPECT_EQ(m.vga.mode(), c.mode);
        EXPECT_EQ(m.memory.Bda8(bda::kVideoMode), c.mode);
        EXPECT_EQ(m.memory.Bda16(bda::kColumns), 80);
        EXPECT_EQ(m.memory.Bda16(bda::kPageSize), c.pageSize);
        EXPECT_EQ(m.memory.Bda16(bda::kPageStart), 0);
        EXPECT_EQ(m.memory.Bda16(bda::kCursorPos + 2), 0);
        EXPECT_EQ(m.memory.Bda8(bda::kRows), c.rows - 1);
        EXPECT_EQ(m.memory.Bda8(0x85), c.charHeight);
        EXPECT_EQ(m.memory.Bda16(bda::kCrtcBase), 0x3D4);
        r.ax = 0x0F00;
        m.Int(0x10, r);
        EXPECT_EQ(r.al(), c.mode);
        EXPECT_EQ(r.ah(), 80);
        EXPECT_EQ(r.bh(), 0);
        // The graphics character table follows the character height.
        r.ax = 0x1130;
        r.bx = 0x0100;
        m.Int(0x10, r);
        EXPECT_EQ(r.cx, c.charHeight);
        EXPECT_EQ(r.dl(), c.rows - 1);
        EXPECT_EQ((FarPtr{r.es, r.bp}), c.charHeight == 14 ? Bios::kFont8x14 : Bios::kFont8x16);
    }
}

TEST(BiosVideo, KeepMemoryBitIsReportedBack) {
    Machine m;
    Regs r;
    r.ax = 0x0090;
    m.Int(0x10, r);
    r.ax = 0x0F00;
    m.Int(0x10, r);
    EXPECT_EQ(r.al(), 0x90);
    EXPECT_EQ(m.memory.Bda8(0x87) & 0x80, 0x80);
}

TEST(BiosVideo, UnknownModeLeavesEverythingAsItWas) {
    Machine m;
    Regs r;
    r.ax = 0x0012;
    m.Int(0x10, r);
    r.ax = 0x0013;
    m.Int(0x10, r);
    EXPECT_EQ(m.vga.mode(), 0x12);
    EXPECT_EQ(m.memory.Bda8(bda::kVideoMode), 0x12);
}

TEST(BiosVideo, PageSelectMovesThePageStart) {
    struct Case {
        uint8_t mode, page;
        uint8_t activePage;
        uint16_t pageStart;
    };
    const std::vector<Case> cases = {
        {0x03, 3, 3, 0x3000},
        {0x10, 1, 1, 0x8000},
        {0x10, 2, 0, 0x0000},  // mode 10h has two pages: refused
        {0x12, 1, 0, 0x0000},  // mode 12h has one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 16 + c.page);
        Machine m;
        Regs r;
        r.ax = c.mode;
        m.Int(0x10, r);
        r.ax = static_cast<uint16_t>(0x0500 | c.page);
        m.Int(0x10, r);
        EXPECT_EQ(m.memory.Bda8(bda::kActivePage), c.activePage);
        EXPECT_EQ(m.memory.Bda16(bda::kPageStart), c.pageStart);
        r.ax = 0x0F00;
        m.Int(0x10, r);
        EXPECT_EQ(r.bh(), c.activePage);
    }
}

TEST(BiosVideo, CursorPositionPerPage) {
    Machine m;
    Regs r;
    r.ax = 0x0200;
    r.bx = 0x0200;
    r.dx = 0x0A14;  // page 2, row 10, column 20
    m.Int(0x10, r);
    r.ax = 0x0100;
    r.cx = 0x2000;  // hidden cursor
    m.Int(0x10, r);
    r.ax = 0x0300;
    r.bx = 0x0200;
    m.Int(0x10, r);
    EXPECT_EQ(r.dx, 0x0A14);
    EXPECT_EQ(r.cx, 0x2000);
    r.ax = 0x0300;
    r.bx = 0x0000;
    m.Int(0x10, r);
    EXPECT_EQ(r.dx, 0x0000);
}

TEST(BiosVideo, AdapterIdentifiesAsVga) {
    Machine m;
    Regs r;
    r.ax = 0x1A00;
    m.Int(0x10, r);
    EXPECT_EQ(r.al(), 0x1A);
    EXPECT_EQ(r.bl(), 0x08);
    r.ax = 0x1200;
    r.bx = 0x0010;
    m.Int(0x10, r);
    EXPECT_EQ(r.bh(), 0x00);  // colour
    EXPECT_EQ(r.bl(), 0x03);  // 256 KiB
}

Regs Video(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return emberfall::testsupport::CallInt(m, 0x10, ax, bx, cx, dx);
}

TEST(BiosVideo, PageSelectProgramsTheStartAddress) {
    struct Case {
        uint8_t mode, page;
        uint16_t start;
    };
    // Text counts the start address in character cells, 16-colour graphics in bytes.
    const std::vector<Case> cases = {{0x03, 3, 0x1800}, {0x03, 0, 0x0000}, {0x10, 1, 0x8000}};
    for (const Case& c : cases) {
        Machine m;
        Video(m, c.mode);
        Video(m, static_cast<uint16_t>(0x0500 | c.page));
        EXPECT_EQ(m.vga.StartAddress(), c.start);
    }
}

TEST(BiosVideo, HardwareCursorFollowsTheActivePage) {
    Machine m;
    auto cursor = [&]() { return static_cast<uint16_t>(m.vga.Crtc(0x0E) << 8 | m.vga.Crtc(0x0F)); };
    Video(m, 0x0200, 0x0000, 0, 0x0A14);  // page 0, row 10, column 20
    EXPECT_EQ(cursor(), 10 * 80 + 20);
    Video(m, 0x0200, 0x0100, 0, 0x0102);  // page 1 is not shown: no change
    EXPECT_EQ(cursor(), 10 * 80 + 20);
    Video(m, 0x0501);  // showing page 1 brings its cursor, offset by the page
    EXPECT_EQ(cursor(), 0x0800 + 1 * 80 + 2);
    Video(m, 0x0100, 0, 0x2000);
    EXPECT_EQ(m.vga.Crtc(0x0A), 0x20);  // hidden
}

TEST(BiosVideo, PaletteRegistersAndDac) {
    Machine m;
    Video(m, 0x0012);
    Video(m, 0x1000, 0x3F05);  // palette register 5 = 3Fh
    EXPECT_EQ(m.vga.Attr(5), 0x3F);
    EXPECT_EQ(Video(m, 0x1007, 0x0005).bh(), 0x3F);
    Video(m, 0x1001, 0x0700);  // overscan
    EXPECT_EQ(Video(m, 0x1008).bh(), 0x07);

    const uint16_t seg = 0x3000;
    for (uint16_t i = 0; i < 17; ++i) m.Write8(seg, i, static_cast<uint8_t>(0x20 + i));
    Regs r;
    r.ax = 0x1002;
    r.es = seg;
    r.dx = 0;
    m.Int(0x10, r);
    for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(m.vga.Attr(i), 0x20 + i);
    EXPECT_EQ(m.vga.Attr(0x11), 0x30);
    r.ax = 0x1009;
    r.es = seg;
    r.dx = 0x100;
    m.Int(0x10, r);
    for (uint16_t i = 0; i < 17; ++i) EXPECT_EQ(m.Read8(seg, 0x100 + i), 0x20 + i);

    Video(m, 0x1010, 0x0007, 0x2A15, 0x3F00);  // DAC 7 = (3Fh, 2Ah, 15h)
    EXPECT_EQ(m.vga.Dac(7), (std::array<uint8_t, 3>{0x3F, 0x2A, 0x15}));
    r = Video(m, 0x1015, 0x0007);
    EXPECT_EQ(r.dh(), 0x3F);
    EXPECT_EQ(r.ch(), 0x2A);
    EXPECT_EQ(r.cl(), 0x15);

    for (uint16_t i = 0; i < 6; ++i) m.Write8(seg, 0x200 + i, static_cast<uint8_t>(i + 1));
    r.ax = 0x1012;
    r.bx = 40;
    r.cx = 2;
    r.es = seg;
    r.dx = 0x200;
    m.Int(0x10, r);
    EXPECT_EQ(m.vga.Dac(41), (std::array<uint8_t, 3>{4, 5, 6}));
    r.ax = 0x1017;
    r.bx = 40;
    r.cx = 2;
    r.es = seg;
    r.dx = 0x300;
    m.Int(0x10, r);
    for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(m.Read8(seg, 0x300 + i), i + 1);
}

TEST(BiosVideo, PaletteServicesNeverLetTheHostSeeTheScreenBlanked) {
    // A host that takes a turn at every chance and notes whether the attribute
    // controller had the palette away from the display at that moment.
    struct WatchingHost : Host {
        int blanked = 0;
        void Service(Machine& m) override {
            if ((m.vga.In(0x3C0) & 0x20) == 0) ++blanked;
            m.clock.Advance(Machine::kServiceUs);  // so the next poll is a turn again
        }
    } host;
    const uint16_t calls[] = {0x1000, 0x1002, 0x1003, 0x1007, 0x1008, 0x1009};
    for (uint16_t ax : calls) {
        SCOPED_TRACE(Hex(ax));
        Machine m;
        Video(m, 0x0012);
        m.SetHost(&host);
        m.clock.Advance(Machine::kServiceUs);  // the first poll is a turn
        host.blanked = 0;
        Regs r;
        r.ax = ax;
        r.bx = 0x0001;
        r.es = 0x3000;
        m.Int(0x10, r);
        EXPECT_EQ(host.blanked, 0);
        EXPECT_NE(m.vga.In(0x3C0) & 0x20, 0);
    }
}

TEST(BiosVideo, BlinkOrBrightBackgrounds) {
    Machine m;
    EXPECT_EQ(m.vga.Attr(0x10) & 0x08, 0x08);
    Video(m, 0x1003, 0x0000);
    EXPECT_EQ(m.vga.Attr(0x10) & 0x08, 0);
    EXPECT_EQ(m.memory.Bda8(0x65) & 0x20, 0);
    Video(m, 0x1003, 0x0001);
    EXPECT_EQ(m.vga.Attr(0x10) & 0x08, 0x08);
    EXPECT_EQ(m.memory.Bda8(0x65) & 0x20, 0x20);
}

std::string TextRow(Machine& m, int row, int from = 0, int count = 80) {
    std::string s;
    for (int c = from; c < from + count; ++c) {
        s += static_cast<char>(m.Read8(0xB800, static_cast<uint16_t>(2 * (row * 80 + c))));
    }
    return s;
}

TEST(BiosVideo, TeletypeWritesAdvancesAndScrolls) {
    Machine m;
    Video(m, 0x0200, 0, 0, 0x1700);  // row 23
    for (char ch : std::string("ab\bc\r\nde\nf"))
        Video(m, static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(ch)));
    // Row 23 held "ac", row 24 "de", then the line feed scrolled everything up.
    EXPECT_EQ(TextRow(m, 22, 0, 2), "ac");
    EXPECT_EQ(TextRow(m, 23, 0, 4), "de  ");
    EXPECT_EQ(TextRow(m, 24, 0, 4), "  f ");
    EXPECT_EQ(Video(m, 0x0300).dx, 0x1803);
    // A full line wraps to the next.
    Video(m, 0x0200, 0, 0, 0x0A4F);
    Video(m, 0x0E00 | 'x');
    EXPECT_EQ(Video(m, 0x0300).dx, 0x0B00);
    // The bell sounds and moves nothing.
    Video(m, 0x0E07);
    EXPECT_EQ(Video(m, 0x0300).dx, 0x0B00);
    ASSERT_EQ(m.speaker.Log().size(), 1u);
    EXPECT_EQ(m.speaker.Log()[0].durationUs, 500'000u);
}

TEST(BiosVideo, CharacterWritesScrollAndReadBack) {
    Machine m;
    Video(m, 0x0200, 0, 0, 0x0503);
    Video(m, 0x0900 | '*', 0x001E, 4);  // four yellow-on-blue stars
    Video(m, 0x0A00 | '#', 0x0000, 1);  // one '#' keeping the attribute
    EXPECT_EQ(TextRow(m, 5, 3, 5), "#*** ");
    Regs r = Video(m, 0x0800);
    EXPECT_EQ(r.ax, 0x1E23);
    EXPECT_EQ(Video(m, 0x0300).dx, 0x0503);  // the cursor did not move
    // Scroll rows 4-6, columns 2-8 up by one: row 5's stars move to row 4.
    Video(m, 0x0601, 0x7000, 0x0402, 0x0608);
    EXPECT_EQ(TextRow(m, 4, 3, 5), "#*** ");
    EXPECT_EQ(TextRow(m, 5, 3, 5), "     ");
    EXPECT_EQ(m.Read8(0xB800, static_cast<uint16_t>(2 * (6 * 80 + 2) + 1)), 0x70);
    // And back down.
    Video(m, 0x0701, 0x0700, 0x0402, 0x0608);
    EXPECT_EQ(TextRow(m, 5, 3, 5), "#*** ");
    // AL = 0 clears the window.
    Video(m, 0x0600, 0x0700, 0x0000, 0x184F);
    EXPECT_EQ(TextRow(m, 5, 3, 5), "     ");
}

TEST(BiosVideo, UserCharactersGoToTheChosenBlock) {
    Machine m;
    const uint16_t seg = 0x3000;
    for (uint16_t i = 0; i < 2 * 16; ++i) m.Write8(seg, i, static_cast<uint8_t>(i + 1));
    Regs r;
    r.ax = 0x1100;
    r.bx = 0x1001;  // 16 rows, block 1
    r.cx = 2;
    r.dx = 'A';
    r.es = seg;
    r.bp = 0;
    m.Int(0x10, r);
    const uint8_t* plane2 = m.vga.Plane(2);
    EXPECT_EQ(plane2[0x4000 + 'A' * 32], 1);
    EXPECT_EQ(plane2[0x4000 + 'B' * 32 + 15], 32);
    EXPECT_EQ(plane2[0x4000 + 'B' * 32 + 16], 0);
    Video(m, 0x1103, 0x0005);
    EXPECT_EQ(m.vga.Seq(3), 0x05);
}

TEST(BiosVideo, TextModeShowsTheEightByEightSetWithRowsDoubled) {
    Machine m;
    Video(m, 0x0003);
    Video(m, 0x0E00 | 'A');
    ASSERT_EQ(m.vga.Width(), 720);
    ASSERT_EQ(m.vga.Height(), 400);
    std::vector<uint32_t> rgb(720 * 400);
    m.vga.ScanOut(rgb.data());
    // Attribute 07h of a cleared screen: light grey on black.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool ink = (kFont8x8[0x41][y / 2] << x) & 0x80;
            EXPECT_EQ(rgb[static_cast<size_t>(y * 720 + x)], ink ? 0xAAAAAAu : 0u)
                << "row " << y << " column " << x;
        }
    }
}

TEST(BiosVideo, RomCharacterSetsAreWhereFunction1130hSaysTheyAre) {
    Machine m;
    struct Case {
        uint8_t table;
        int height;
        int firstChar;
    };
    const std::vector<Case> cases = {{3, 8, 0}, {4, 8, 128}, {2, 14, 0}, {6, 16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Regs r;
        r.ax = 0x1130;
        r.bx = static_cast<uint16_t>(c.table << 8);
        m.Int(0x10, r);
        for (int ch : {0x41, 0x67, 0xFE}) {
            if (ch < c.firstChar || ch >= c.firstChar + (c.height == 8 ? 128 : 256)) continue;
            for (int row = 0; row < c.height; ++row) {
                uint32_t at = FarPtr{r.es, r.bp}.Linear() +
                              static_cast<uint32_t>((ch - c.firstChar) * c.height + row);
                EXPECT_EQ(m.memory.Read8(at), kFont8x8[ch][row * 8 / c.height]);
            }
        }
    }
    // Loading the 8 x 14 set into block 2 puts it in plane 2 at 8000h.
    Video(m, 0x1101, 0x0002);
    for (int row = 0; row < 14; ++row) {
        EXPECT_EQ(m.vga.Plane(2)[0x8000 + 'g' * 32 + row], kFont8x8[0x67][row * 8 / 14]);
    }
    EXPECT_EQ(m.vga.Plane(2)[0x8000 + 'g' * 32 + 14], 0);
}

TEST(BiosPowerOn, DataAreaAsProgramsExpectIt) {
    Machine m;
    const Memory& mem = m.memory;
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(mem.Bda16(static_cast<uint16_t>(2 * i)), 0);
    EXPECT_EQ((mem.Bda16(bda::kEquipment) >> 9) & 7, 0);
    EXPECT_EQ((mem.Bda16(bda::kEquipment) >> 4) & 3, 2);  // 80 x 25 colour
    EXPECT_EQ(mem.Bda16(bda::kKbdBufStart), 0x1E);
    EXPECT_EQ(mem.Bda16(bda::kKbdBufEnd), 0x3E);
    EXPECT_EQ(mem.Bda16(bda::kKbdHead), mem.Bda16(bda::kKbdTail));
    EXPECT_EQ(mem.Bda8(bda::kVideoMode), 0x03);
    EXPECT_EQ(mem.Bda8(bda::kShiftFlags), 0);
    // The timer, keyboard and cascade lines are open; the serial lines are not.
    EXPECT_FALSE(m.pic.Masked(0));
    EXPECT_FALSE(m.pic.Masked(1));
    EXPECT_TRUE(m.pic.Masked(3));
    EXPECT_TRUE(m.pic.Masked(4));
    EXPECT_EQ(m.GetVector(0x1F), Bios::kFont8x8High);
}

class SerialBios : public ::testing::Test {
  protected:
    SerialBios() { m.uart.AddPort(0); }
    Regs Call(uint8_t fn, uint8_t al = 0, uint16_t port = 0) {
        return emberfall::testsupport::CallInt(m, 0x14, static_cast<uint16_t>(fn << 8 | al), 0, 0,
                                               port);
    }
    Machine m;
};

TEST_F(SerialBios, StatusReportsLineAndModemStatus) {
    m.uart.SetModemLines(0, Uart::kDsr | Uart::kCts);
    m.uart.Receive(0, 'x');
    m.uart.Receive(0, 'y');  // nobody read 'x': overrun
    Regs r = Call(0x03);
    EXPECT_EQ(r.ah() & 0x03, 0x03);  // data ready and overrun
    EXPECT_EQ(r.ah() & 0x60, 0x60);  // transmitter empty
    EXPECT_EQ(r.al() & 0xF0, 0x30);  // CTS and DSR
    EXPECT_EQ(r.al() & 0x0F, 0x03);  // both changed since the last look
    // The status read cleared the overrun and the change bits; data is still there.
    r = Call(0x03);
    EXPECT_EQ(r.ah() & 0x03, 0x01);
    EXPECT_EQ(r.al(), 0x30);
}

TEST_F(SerialBios, AbsentPortLeavesTheRegistersAlone) {
    Regs r = Call(0x03, 0x00, 1);
    EXPECT_EQ(r.ax, 0x0300);
    r = Call(0x03, 0x00, 7);
    EXPECT_EQ(r.ax, 0x0300);
}

TEST_F(SerialBios, InitialiseProgramsSpeedAndFormat) {
    Regs r = Call(0x00, 0xE3);  // 9600 baud, no parity, 1 stop bit, 8 bits
    EXPECT_EQ(m.uart.Baud(0), 9600u);
    EXPECT_EQ(m.In(0x3FB), 0x03);
    EXPECT_EQ(r.ah() & 0x60, 0x60);
    Call(0x00, 0x43);
    EXPECT_EQ(m.uart.Baud(0), 300u);
}

TEST_F(SerialBios, SendWaitsForTheModemAndTimesOut) {
    uint64_t before = m.clock.NowUs();
    Regs r = Call(0x01, 'A');
    EXPECT_EQ(r.ah() & 0x80, 0x80);
    EXPECT_TRUE(m.uart.Transmitted(0).empty());
    EXPECT_GT(m.clock.NowUs() - before, 50'000u);  // the port's time-out, about a tick
    m.uart.SetModemLines(0, Uart::kDsr | Uart::kCts);
    r = Call(0x01, 'A');
    EXPECT_EQ(r.ah() & 0x80, 0);
    EXPECT_EQ(m.uart.Transmitted(0), (std::vector<uint8_t>{'A'}));
}

TEST_F(SerialBios, ReceiveReturnsTheByteWithItsErrors) {
    m.uart.SetModemLines(0, Uart::kDsr);
    m.uart.Receive(0, 'p');
    m.uart.LineError(0, Uart::kParityError);
    Regs r = Call(0x02);
    EXPECT_EQ(r.al(), 'p');
    EXPECT_EQ(r.ah(), Uart::kParityError);
    r = Call(0x02);  // nothing more comes
    EXPECT_EQ(r.ah() & 0x80, 0x80);
}

}  // namespace
}  // namespace platform
