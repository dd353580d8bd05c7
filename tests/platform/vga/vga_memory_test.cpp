// The CPU's path into the video planes: latches, write modes 0-3 with
// set/reset, rotate, function, bit mask and map mask, read modes 0 and 1, and
// the memory map and odd/even addressing of the window. Every check looks at
// the planes or at what a read returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/vga/vga.h"

namespace platform {
namespace {

constexpr uint32_t kA000 = 0x00000;  // window offsets of the segments
constexpr uint32_t kB800 = 0x18000;

class VgaMemory : public ::testing::Test {
  protected:
    VgaMemory() { vga.SetMode(0x12); }

    void Gc(uint8_t index, uint8_t v) {
        vga.Out(0x3CE, index);
        vga.Out(0x3CF, v);
    }
    void MapMask(uint8_t v) {
        vga.Out(0x3C4, 0x02);
        vga.Out(0x3C5, v);
    }
    // Puts four plane bytes at a plane address directly.
    void Fill(uint32_t at, std::array<uint8_t, 4> bytes) {
        for (int p = 0; p < 4; ++p) vga.Plane(p)[at] = bytes[static_cast<size_t>(p)];
    }
    std::array<uint8_t, 4> At(uint32_t at) const {
        return {vga.Plane(0)[at], vga.Plane(1)[at], vga.Plane(2)[at], vga.Plane(3)[at]};
    }

    Clock clock{Clock::Mode::kVirtual};
    Vga vga{clock};
};

using Planes = std::array<uint8_t, 4>;

TEST_F(VgaMemory, SetResetPixelWriteKeepsTheOtherBitsOfEveryPlane) {
    // The drawing protocol: set/reset = colour, enable set/reset = 0Fh, bit mask
    // = the pixel, then a read (latch load) and a write of any value.
    struct Case {
        uint8_t colour;
        uint8_t mask;
        Planes expect;
    };
    const Planes before = {0xF0, 0x0F, 0xAA, 0x55};
    const Case cases[] = {
        {0x0F, 0x80, {0xF0, 0x8F, 0xAA, 0xD5}}, {0x00, 0x80, {0x70, 0x0F, 0x2A, 0x55}},
        {0x05, 0x01, {0xF1, 0x0E, 0xAB, 0x54}}, {0x0A, 0x3C, {0xC0, 0x3F, 0x82, 0x7D}},
        {0x0C, 0xFF, {0x00, 0x00, 0xFF, 0xFF}},
    };
    Gc(0x01, 0x0F);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << int(c.colour) << " mask " << int(c.mask));
        Fill(100, before);
        Gc(0x00, c.colour);
        Gc(0x08, c.mask);
        vga.ReadMem(kA000 + 100);
        vga.WriteMem(kA000 + 100, 0x5A);  // the data byte plays no part
        EXPECT_EQ(At(100), c.expect);
    }
}

TEST_F(VgaMemory, FunctionCombinesWithTheLatchesNotWithMemory) {
    // Latches are loaded from address 10, the write goes to address 20: bits
    // outside the mask, and the function's other operand, come from address 10.
    struct Case {
        uint8_t function;  // data rotate register bits 3-4
        uint8_t data;
        uint8_t mask;
        uint8_t expect;  // every plane, latch byte 0x3C
    };
    const Case cases[] = {
        {0x00, 0xA5, 0xFF, 0xA5},  // replace
        {0x08, 0xA5, 0xFF, 0x24},  // AND
        {0x10, 0xA5, 0xFF, 0xBD},  // OR
        {0x18, 0xA5, 0xFF, 0x99},  // XOR
        {0x18, 0xFF, 0xF0, 0xCC},  // XOR in the high nibble, latch in the low one
        {0x00, 0x00, 0x0F, 0x30},  // replace in the low nibble only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << int(c.function) << " data " << int(c.data)
                                        << " mask " << int(c.mask));
        Fill(10, {0x3C, 0x3C, 0x3C, 0x3C});
        Fill(20, {0x77, 0x77, 0x77, 0x77});
        Gc(0x03, c.function);
        Gc(0x08, c.mask);
        vga.ReadMem(kA000 + 10);
        vga.WriteMem(kA000 + 20, c.data);
        EXPECT_EQ(At(20), (Planes{c.expect, c.expect, c.expect, c.expect}));
    }
}

TEST_F(VgaMemory, XorWithSetResetDrawsAndErasesALinePixel) {
    Gc(0x00, 0x09);
    Gc(0x01, 0x0F);
    Gc(0x03, 0x18);
    Gc(0x08, 0x10);
    Fill(5, {0x01, 0x00, 0x11, 0x00});
    vga.ReadMem(kA000 + 5);
    vga.WriteMem(kA000 + 5, 0);
    EXPECT_EQ(At(5), (Planes{0x11, 0x00, 0x11, 0x10}));
    vga.ReadMem(kA000 + 5);
    vga.WriteMem(kA000 + 5, 0);
    EXPECT_EQ(At(5), (Planes{0x01, 0x00, 0x11, 0x00}));
}

TEST_F(VgaMemory, MapMaskRotateAndPartialSetResetInWriteMode0) {
    // Enable set/reset on planes 0 and 2 only: they take set/reset (plane 0 ones,
    // plane 2 zeros), the others take the CPU byte rotated right by 3; the map
    // mask leaves plane 3 alone.
    Gc(0x00, 0x01);
    Gc(0x01, 0x05);
    Gc(0x03, 0x03);
    MapMask(0x07);
    Fill(0, {0x11, 0x22, 0x33, 0x44});
    vga.WriteMem(kA000, 0x81);  // rotated right by 3: 0x30
    EXPECT_EQ(At(0), (Planes{0xFF, 0x30, 0x00, 0x44}));
}

TEST_F(VgaMemory, WriteMode1CopiesTheLatchesThroughTheMapMask) {
    Fill(1000, {0x12, 0x34, 0x56, 0x78});
    Fill(2000, {0xEE, 0xEE, 0xEE, 0xEE});
    Gc(0x05, 0x01);
    Gc(0x03, 0x18);  // neither the function nor the bit mask applies to latch copies
    Gc(0x08, 0x00);
    MapMask(0x0B);
    vga.ReadMem(kA000 + 1000);
    vga.WriteMem(kA000 + 2000, 0x00);
    EXPECT_EQ(At(2000), (Planes{0x12, 0x34, 0xEE, 0x78}));
}

TEST_F(VgaMemory, EachAccessSeesTheRegistersAsTheyAreThen) {
    // One register written before each latch-and-write, the others kept from
    // the steps before: set/reset and its enable, the map mask to two planes
    // and back, rotate, function, bit mask, write mode 1 and back to 0, and a
    // register written with the value it holds.
    struct Step {
        uint16_t port;  // 3C4h or 3CEh
        uint8_t index;
        uint8_t value;
        uint8_t data;
        Planes expect;
    };
    const Step steps[] = {
        {0x3CE, 0x00, 0x05, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},  // set/reset not enabled
        {0x3CE, 0x01, 0x0F, 0x5A, {0xFF, 0x00, 0xFF, 0x00}},
        {0x3CE, 0x01, 0x0F, 0x5A, {0xFF, 0x00, 0xFF, 0x00}},
        {0x3C4, 0x02, 0x03, 0x5A, {0xFF, 0x00, 0xEE, 0xEE}},
        {0x3C4, 0x02, 0x0F, 0x5A, {0xFF, 0x00, 0xFF, 0x00}},
        {0x3CE, 0x01, 0x03, 0x81, {0xFF, 0x00, 0x81, 0x81}},
        {0x3CE, 0x03, 0x01, 0x81, {0xFF, 0x00, 0xC0, 0xC0}},  // rotated right by 1
        {0x3CE, 0x03, 0x11, 0x81, {0xFF, 0x34, 0xD6, 0xF8}},  // and ORed with the latches
        {0x3CE, 0x08, 0x0F, 0x81, {0x1F, 0x34, 0x56, 0x78}},
        {0x3CE, 0x05, 0x01, 0x81, {0x12, 0x34, 0x56, 0x78}},
        {0x3CE, 0x05, 0x00, 0x81, {0x1F, 0x34, 0x56, 0x78}},
    };
    Fill(10, {0x12, 0x34, 0x56, 0x78});
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << s.port << " " << int(s.index) << " " << int(s.value));
        vga.OutW(s.port, static_cast<uint16_t>(s.index | s.value << 8));
        Fill(20, {0xEE, 0xEE, 0xEE, 0xEE});
        vga.ReadMem(kA000 + 10);
        vga.WriteMem(kA000 + 20, s.data);
        EXPECT_EQ(At(20), s.expect);
    }
    // Reads: the read map, then read mode 1 (colour 0 on every plane: the bits
    // clear in all four latch bytes), then read mode 0 again.
    Gc(0x04, 0x02);
    EXPECT_EQ(vga.ReadMem(kA000 + 10), 0x56);
    Gc(0x05, 0x08);
    EXPECT_EQ(vga.ReadMem(kA000 + 10), 0x81);
    Gc(0x05, 0x00);
    EXPECT_EQ(vga.ReadMem(kA000 + 10), 0x56);
}

TEST_F(VgaMemory, WriteModes2And3) {
    Fill(7, {0x00, 0xFF, 0x00, 0xFF});
    // Mode 2: bit p of the data fills plane p, under the bit mask.
    Gc(0x05, 0x02);
    Gc(0x08, 0xF0);
    vga.ReadMem(kA000 + 7);
    vga.WriteMem(kA000 + 7, 0x06);
    EXPECT_EQ(At(7), (Planes{0x00, 0xFF, 0xF0, 0x0F}));
    // Mode 3: set/reset colour everywhere, data rotated and ANDed with the bit
    // mask as the mask; enable set/reset plays no part.
    Gc(0x05, 0x03);
    Gc(0x00, 0x0D);
    Gc(0x01, 0x00);
    Gc(0x03, 0x04);  // rotate 4
    Gc(0x08, 0x3C);
    vga.ReadMem(kA000 + 7);
    vga.WriteMem(kA000 + 7, 0xF0);  // rotated: 0x0F, ANDed: 0x0C
    EXPECT_EQ(At(7), (Planes{0x0C, 0xF3, 0xFC, 0x0F}));
}

TEST_F(VgaMemory, ReadModesReturnAPlaneOrAColourCompare) {
    Fill(300, {0xF0, 0xCC, 0xAA, 0x01});
    for (uint8_t p = 0; p < 4; ++p) {
        Gc(0x04, p);
        EXPECT_EQ(vga.ReadMem(kA000 + 300), At(300)[p]) << "read map " << int(p);
    }
    // Read mode 1 with the planes below: the pixels of the byte have the colours
    // 7, 6, 5, 4, 3, 2, 1, 8 from left to right.
    Gc(0x05, 0x08);
    struct Case {
        uint8_t colour;
        uint8_t care;
        uint8_t expect;
    };
    const Case cases[] = {
        {0x07, 0x0F, 0x80}, {0x06, 0x0F, 0x40}, {0x03, 0x0F, 0x08}, {0x08, 0x0F, 0x01},
        {0x00, 0x0F, 0x00}, {0x00, 0x07, 0x01},  // plane 3 not compared: colour 8 counts as 0
        {0x05, 0x00, 0xFF},                      // nothing compared: every pixel matches
    };
    Fill(300, {0xAA, 0xCC, 0xF0, 0x01});
    for (const Case& c : cases) {
        Gc(0x02, c.colour);
        Gc(0x07, c.care);
        EXPECT_EQ(vga.ReadMem(kA000 + 300), c.expect)
            << "colour " << int(c.colour) << " care " << int(c.care);
    }
    // Read mode 1 loads the latches too.
    Fill(301, {1, 2, 3, 4});
    vga.ReadMem(kA000 + 301);
    EXPECT_EQ(vga.Latches(), 0x04030201u);
}

TEST_F(VgaMemory, MemoryMapSelectsTheWindow) {
    // 16-colour graphics answers at A000 (64K) only; text at B800 (32K) only.
    vga.WriteMem(kB800, 0x12);
    EXPECT_EQ(vga.ReadMem(kB800), 0xFF);
    EXPECT_EQ(vga.ReadMem(0x0FFFF), 0x00);
    vga.WriteMem(0x0FFFF, 0x77);
    EXPECT_EQ(vga.Plane(0)[0xFFFF], 0x77);

    vga.SetMode(0x03);
    vga.WriteMem(kA000 + 4, 0x99);
    EXPECT_EQ(vga.ReadMem(kA000 + 4), 0xFF);
    EXPECT_EQ(vga.Plane(0)[4], 0x20);
    EXPECT_EQ(vga.ReadMem(0x10000), 0xFF);  // B000 is the mono window
    EXPECT_EQ(vga.ReadMem(kB800 + 0x8000 - 1), 0x07);
}

TEST_F(VgaMemory, TextModeUsesOddEvenAddressing) {
    vga.SetMode(0x03);
    // B800:even -> plane 0, B800:odd -> plane 1, both at the even plane address.
    vga.WriteMem(kB800 + 160, 'A');
    vga.WriteMem(kB800 + 161, 0x1E);
    vga.WriteMem(kB800 + 162, 'B');
    EXPECT_EQ(vga.Plane(0)[160], 'A');
    EXPECT_EQ(vga.Plane(1)[160], 0x1E);
    EXPECT_EQ(vga.Plane(0)[162], 'B');
    EXPECT_EQ(vga.Plane(1)[162], 0x07);
    EXPECT_EQ(vga.Plane(0)[161], 0x20);  // odd plane-0 bytes are not reached
    EXPECT_EQ(vga.Plane(2)[160], 0x00);
    EXPECT_EQ(vga.Plane(2)[161], 0x00);
    EXPECT_EQ(vga.ReadMem(kB800 + 160), 'A');
    EXPECT_EQ(vga.ReadMem(kB800 + 161), 0x1E);
    EXPECT_EQ(vga.ReadMem(kB800 + 163), 0x07);
}

TEST(VgaOnTheBus, PixelThroughTheMachine) {
    Machine m;
    m.vga.SetMode(0x12);
    m.OutW(0x3CE, 0x0E00);  // set/reset colour 14
    m.OutW(0x3CE, 0x0F01);
    m.OutW(0x3CE, 0x0408);  // pixel 5 of the byte
    const uint16_t off = 10 * 80 + 3;
    m.Read8(0xA000, off);
    m.Write8(0xA000, off, 0xFF);
    EXPECT_EQ(m.vga.Plane(0)[off], 0x00);
    EXPECT_EQ(m.vga.Plane(1)[off], 0x04);
    EXPECT_EQ(m.vga.Plane(2)[off], 0x04);
    EXPECT_EQ(m.vga.Plane(3)[off], 0x04);
    // A000:8000 and A800:0000 are the same byte.
    m.vga.Plane(3)[0x8000] = 0x5A;
    m.OutW(0x3CE, 0x0304);
    EXPECT_EQ(m.Read8(0xA800, 0), 0x5A);
}

TEST(VgaOnTheBus, ThePcReachesTheVgaOnlyInsideItsWindow) {
    // A byte written through the program's view of the PC and read back, at
    // the edges of the mode's window: inside, the planes (the default
    // registers of mode 12h write the byte to every plane and read plane 0;
    // text's odd/even addressing puts odd addresses in plane 1 at the even
    // address); in the vga's range outside the window, nothing answers;
    // elsewhere, conventional memory.
    struct Case {
        uint8_t mode;
        uint32_t linear;
        uint8_t readBack;
        unsigned planes;  // the planes that take the byte at planeAt
        uint32_t planeAt;
        bool inMemory;
    };
    const Case cases[] = {
        {0x12, 0x9FFFF, 0x5A, 0x0, 0, true},       {0x12, 0xA0000, 0x5A, 0xF, 0x0000, false},
        {0x12, 0xAFFFF, 0x5A, 0xF, 0xFFFF, false}, {0x12, 0xB0000, 0xFF, 0x0, 0, false},
        {0x12, 0xC0000, 0x5A, 0x0, 0, true},       {0x03, 0xB7FFF, 0xFF, 0x0, 0, false},
        {0x03, 0xB8000, 0x5A, 0x1, 0x0000, false}, {0x03, 0xBFFFF, 0x5A, 0x2, 0x7FFE, false},
        {0x03, 0xC0000, 0x5A, 0x0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << int(c.mode) << " at " << std::hex << c.linear);
        Machine machine;
        machine.vga.SetMode(c.mode);
        const Vga& vga = machine.vga;
        std::array<std::vector<uint8_t>, 4> expected;
        for (int p = 0; p < 4; ++p) {
            expected[static_cast<size_t>(p)].assign(vga.Plane(p), vga.Plane(p) + Vga::kPlaneSize);
            if ((c.planes >> p & 1) != 0) expected[static_cast<size_t>(p)][c.planeAt] = 0x5A;
        }
        Pc& pc = PcOf(machine);
        const auto seg = static_cast<uint16_t>(c.linear >> 4);
        const auto off = static_cast<uint16_t>(c.linear & 0xF);
        pc.Write8(seg, off, 0x5A);
        EXPECT_EQ(pc.Read8(seg, off), c.readBack);
        EXPECT_EQ(machine.memory.Read8(c.linear) == 0x5A, c.inMemory);
        for (int p = 0; p < 4; ++p) {
            EXPECT_TRUE(std::equal(vga.Plane(p), vga.Plane(p) + Vga::kPlaneSize,
                                   expected[static_cast<size_t>(p)].begin()))
                << "plane " << p;
        }
    }
}

}  // namespace
}  // namespace platform
