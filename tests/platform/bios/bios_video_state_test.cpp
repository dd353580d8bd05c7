// BIOS video state service (int 10h function 1Ch): buffer sizes, and save and
// restore round trips of the adapter registers, the data area's video fields
// and the DAC, each part alone and all together.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "tests/support/registers.h"

namespace platform {
namespace {

constexpr uint16_t kBufferSeg = 0x5000;

// The state the three parts cover, read from the model directly.
struct State {
    std::vector<uint8_t> hardware;
    std::vector<uint8_t> data;
    std::vector<uint8_t> dac;
};

State Capture(const Machine& m) {
    State s;
    for (uint8_t i = 1; i <= 4; ++i) s.hardware.push_back(m.vga.Seq(i));
    s.hardware.push_back(m.vga.Misc());
    for (uint8_t i = 0; i < 0x19; ++i) s.hardware.push_back(m.vga.Crtc(i));
    for (uint8_t i = 0; i < 0x14; ++i) s.hardware.push_back(m.vga.Attr(i));
    for (uint8_t i = 0; i < 9; ++i) s.hardware.push_back(m.vga.Gc(i));
    for (int p = 0; p < 4; ++p)
        s.hardware.push_back(static_cast<uint8_t>(m.vga.Latches() >> (8 * p)));
    for (uint16_t a = 0x49; a <= 0x66; ++a) s.data.push_back(m.memory.Bda8(a));
    for (uint16_t a = 0x84; a <= 0x8A; ++a) s.data.push_back(m.memory.Bda8(a));
    for (int v : {0x1D, 0x1F, 0x43}) {
        const FarPtr p = m.GetVector(static_cast<uint8_t>(v));
        for (uint16_t w : {p.off, p.seg}) {
            s.data.push_back(static_cast<uint8_t>(w));
            s.data.push_back(static_cast<uint8_t>(w >> 8));
        }
    }
    s.dac.push_back(m.vga.Attr(0x14));
    for (int i = 0; i < 256; ++i) {
        for (uint8_t c : m.vga.Dac(static_cast<uint8_t>(i))) s.dac.push_back(c);
    }
    return s;
}

Regs Call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es = kBufferSeg;
    return emberfall::testsupport::CallInt(m, 0x10, r);
}

// Mode 03h with everything a program may have changed: page 1 shown, cursors,
// cursor shape, a palette register, DAC entries, colour select, latches.
void Customise(Machine& m) {
    Call(m, 0x0003);
    Call(m, 0x0501);
    Call(m, 0x0200, 0x0100, 0, 0x0A14);
    Call(m, 0x0100, 0, 0x0507);
    Call(m, 0x1000, 0x2A03);
    Call(m, 0x1010, 0x0005, 0x0203, 0x0100);
    Call(m, 0x1010, 0x00F0, 0x1112, 0x1000);
    m.Out(0x3DA, 0);
    m.In(0x3DA);
    m.Out(0x3C0, 0x34);
    m.Out(0x3C0, 0x04);  // colour select
    m.Out(0x3C4, 0x02);  // indices left where a program left them
    m.Out(0x3CE, 0x08);
    m.Out(0x3C8, 0x42);
    m.Write8(0xB800, 0x2000, 'E');
    m.Write8(0xB800, 0x2001, 0x1E);
    m.Read8(0xB800, 0x2001);  // loads the latches
}

TEST(BiosVideoState, BufferSizeInBlocksOf64Bytes) {
    // Header 20h, hardware 46h, data area 60h, DAC 304h bytes.
    const uint16_t blocks[8] = {1, 2, 2, 4, 13, 14, 15, 16};
    Machine m;
    for (uint16_t cx = 0; cx < 8; ++cx) {
        SCOPED_TRACE(cx);
        Regs r = Call(m, 0x1C00, 0, cx);
        EXPECT_EQ(r.al(), 0x1C);
        EXPECT_EQ(r.bx, blocks[cx]);
    }
}

TEST(BiosVideoState, RoundTripThroughAnotherModeRestoresRegistersDataAndPicture) {
    // 10h and 12h are graphics modes; the mode number's bit 7 keeps the text
    // in video memory, so the picture after the restore must be the one before.
    for (int other : {0x0090, 0x0092}) {
        SCOPED_TRACE(other);
        Machine m;
        Customise(m);
        const State before = Capture(m);
        std::vector<uint32_t> picture(static_cast<size_t>(m.vga.Width() * m.vga.Height()));
        m.vga.ScanOut(picture.data());

        EXPECT_EQ(Call(m, 0x1C01, 0, 7).al(), 0x1C);
        Call(m, static_cast<uint16_t>(other));
        Call(m, 0x1010, 0x0005, 0x3F3F, 0x3F00);
        m.Read8(0xA000, 0);
        ASSERT_NE(Capture(m).hardware, before.hardware);

        EXPECT_EQ(Call(m, 0x1C02, 0, 7).al(), 0x1C);
        const State after = Capture(m);
        EXPECT_EQ(after.hardware, before.hardware);
        EXPECT_EQ(after.data, before.data);
        EXPECT_EQ(after.dac, before.dac);
        EXPECT_EQ(m.In(0x3C4), 0x02);
        EXPECT_EQ(m.In(0x3CE), 0x08);
        EXPECT_EQ(m.In(0x3C8), 0x42);
        EXPECT_EQ(m.In(0x3C0) & 0x20, 0x20);  // the palette is back on the display
        ASSERT_EQ(m.vga.Width() * m.vga.Height(), static_cast<int>(picture.size()));
        std::vector<uint32_t> shown(picture.size());
        m.vga.ScanOut(shown.data());
        EXPECT_EQ(shown, picture);
        // The BIOS carries on where it was: teletype on page 1 at the saved cursor.
        Call(m, 0x0E41, 0x0100);
        EXPECT_EQ(m.Read8(0xB800, static_cast<uint16_t>(0x1000 + 2 * (10 * 80 + 20))), 'A');
    }
}

TEST(BiosVideoState, EachPartRestoresOnlyItself) {
    struct Case {
        uint16_t saved;
        uint16_t restored;
        bool hardware, data, dac;  // which parts come back
    };
    const Case cases[] = {
        {7, 1, true, false, false},  {7, 2, false, true, false}, {7, 4, false, false, true},
        {7, 5, true, false, true},   {1, 7, true, false, false}, {6, 7, false, true, true},
        {7, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "saved " << c.saved << " restored " << c.restored);
        Machine m;
        Customise(m);
        const State before = Capture(m);
        Call(m, 0x1C01, 0, c.saved);
        Call(m, 0x0012);
        const State other = Capture(m);
        Call(m, 0x1C02, 0, c.restored);
        const State after = Capture(m);
        EXPECT_EQ(after.hardware, c.hardware ? before.hardware : other.hardware);
        EXPECT_EQ(after.data, c.data ? before.data : other.data);
        EXPECT_EQ(after.dac, c.dac ? before.dac : other.dac);
    }
}

TEST(BiosVideoState, SaveLeavesTheStateAsItWas) {
    Machine m;
    Customise(m);
    const State before = Capture(m);
    Call(m, 0x1C01, 0, 7);
    EXPECT_EQ(Capture(m).hardware, before.hardware);
    EXPECT_EQ(Capture(m).dac, before.dac);
    EXPECT_EQ(m.In(0x3C8), 0x42);
    // Header: the parts' offsets from the buffer start.
    EXPECT_EQ(m.Read16(kBufferSeg, 0), 0x20);
    EXPECT_EQ(m.Read16(kBufferSeg, 2), 0x66);
    EXPECT_EQ(m.Read16(kBufferSeg, 4), 0xC6);
    EXPECT_EQ(m.Read8(kBufferSeg, 0x20 + 0x40), 0xD4);  // CRTC base
}

}  // namespace
}  // namespace platform
