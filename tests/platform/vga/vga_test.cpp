// The VGA's ports and BIOS side: the mode set's registers and memory clear,
// input status 1 moving with a virtual clock, the attribute flip-flop, the CRT
// controller's write protection, the DAC's port protocol and mono addressing.
#include "platform/vga/vga.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

class VgaPorts : public ::testing::Test {
  protected:
    uint8_t CrtcRead(uint8_t index) {
        vga.Out(0x3D4, index);
        return vga.In(0x3D5);
    }
    void Crtc(uint8_t index, uint8_t v) {
        vga.Out(0x3D4, index);
        vga.Out(0x3D5, v);
    }

    Clock clock{Clock::Mode::kVirtual};
    Vga vga{clock};
};

TEST_F(VgaPorts, ModeSetProgramsTheRegistersTheProgramsRelyOn) {
    struct Case {
        uint8_t mode;
        uint8_t memoryMap;  // graphics controller 06h
        uint8_t mapMask;
        int height;
    };
    const Case cases[] = {
        {0x03, 0x0E, 0x03, 400}, {0x10, 0x05, 0x0F, 350}, {0x12, 0x05, 0x0F, 480}};
    const uint8_t palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        vga.SetMode(c.mode);
        EXPECT_EQ(vga.mode(), c.mode);
        EXPECT_EQ(CrtcRead(0x13), 0x28);  // 80 bytes a row
        EXPECT_EQ(vga.LineCompare(), 0x3FF);
        EXPECT_EQ(vga.StartAddress(), 0);
        EXPECT_EQ(vga.Height(), c.height);
        EXPECT_EQ(vga.Gc(0x06), c.memoryMap);
        EXPECT_EQ(vga.Seq(0x02), c.mapMask);
        EXPECT_EQ(vga.Gc(0x08), 0xFF);
        EXPECT_EQ(vga.Gc(0x01), 0x00);
        EXPECT_EQ(vga.Gc(0x03), 0x00);
        EXPECT_EQ(vga.Misc() & 0x01, 0x01);     // CRT controller at 3D4h
        EXPECT_EQ(vga.In(0x3C0) & 0x20, 0x20);  // palette handed to the display
        for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(vga.Attr(i), palette[i]) << "palette " << int(i);
        EXPECT_EQ(vga.Attr(0x12), 0x0F);
        EXPECT_EQ(vga.Dac(0x14), (std::array<uint8_t, 3>{0x2A, 0x15, 0x00}));
        EXPECT_EQ(vga.Dac(0x3F), (std::array<uint8_t, 3>{0x3F, 0x3F, 0x3F}));
    }
}

TEST_F(VgaPorts, ModeSetClearsMemoryUnlessBit7IsSet) {
    struct Case {
        uint8_t mode;
        std::array<uint8_t, 4> expect;  // every byte of planes 0-3 afterwards
    };
    const Case cases[] = {
        {0x12, {0x00, 0x00, 0x00, 0x00}}, {0x10, {0x00, 0x00, 0x00, 0x00}},
        {0x03, {0x20, 0x07, 0x00, 0x00}},  // blank cells, no character generator
        {0x92, {0x5A, 0x5A, 0x5A, 0x5A}}, {0x83, {0x5A, 0x5A, 0x5A, 0x5A}},
    };
    for (const Case& c : cases) {
        for (int p = 0; p < 4; ++p) std::fill_n(vga.Plane(p), Vga::kPlaneSize, 0x5A);
        vga.SetMode(c.mode);
        EXPECT_EQ(vga.mode(), c.mode & 0x7F);
        for (int p = 0; p < 4; ++p) {
            for (uint32_t at : {0u, 0x7FFFu, 0xFFFFu}) {
                EXPECT_EQ(vga.Plane(p)[at], c.expect[static_cast<size_t>(p)])
                    << "mode " << int(c.mode) << " plane " << p << " at " << at;
            }
        }
    }
    // A mode the model does not know changes nothing.
    EXPECT_FALSE(Vga::SupportsMode(0x13));
    vga.SetMode(0x13);
    EXPECT_EQ(vga.mode(), 0x03);
    EXPECT_EQ(vga.Plane(0)[0], 0x5A);
}

// Polls input status 1 until (value & mask) == want; returns the virtual time
// it happened, or fails after a bound no real wait would reach.
uint64_t WaitStatus(Vga& vga, Clock& clock, uint8_t mask, uint8_t want) {
    for (int i = 0; i < 100000; ++i) {
        if ((vga.In(0x3DA) & mask) == want) return clock.NowUs();
    }
    ADD_FAILURE() << "status bits never reached the wanted state";
    return 0;
}

TEST_F(VgaPorts, RetraceMovesWithTheClockSoWaitLoopsEnd) {
    struct Case {
        uint8_t mode;
        uint64_t frameUs;  // 70 Hz for 350 and 400 lines, 60 Hz for 480
    };
    for (const Case c : {Case{0x03, 14268}, Case{0x10, 14268}, Case{0x12, 16683}}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        vga.SetMode(c.mode);
        WaitStatus(vga, clock, 0x08, 0x08);
        WaitStatus(vga, clock, 0x08, 0x00);
        const uint64_t start = WaitStatus(vga, clock, 0x08, 0x08);
        const uint64_t end = WaitStatus(vga, clock, 0x08, 0x00);
        const uint64_t next = WaitStatus(vga, clock, 0x08, 0x08);
        EXPECT_NEAR(static_cast<double>(next - start), static_cast<double>(c.frameUs),
                    2.0 * Clock::kPollUs);
        EXPECT_LE(end - start, 100u);  // two scan lines, about 64 us
    }
    // Within the shown lines bit 0 toggles with every line's horizontal blanking,
    // and it is always set during vertical retrace.
    int enabled = 0;
    int disabled = 0;
    for (int i = 0; i < 500; ++i) {
        const uint8_t s = vga.In(0x3DA);
        if ((s & 0x08) != 0) {
            EXPECT_EQ(s & 0x01, 0x01);
        } else {
            ++((s & 0x01) != 0 ? disabled : enabled);
        }
    }
    EXPECT_GT(enabled, 0);
    EXPECT_GT(disabled, 0);
}

// A program waiting for the display to come on after the retrace may idle
// until it does (about 1 ms), not until the next retrace; one that has seen
// the display on and still spins waits for the retrace.
TEST_F(VgaPorts, AnIdleOnInputStatusEndsAtTheChangeTheProgramWaitsFor) {
    vga.SetMode(0x12);
    WaitStatus(vga, clock, 0x08, 0x08);
    const uint64_t retraceEnd = WaitStatus(vga, clock, 0x08, 0x00);
    const uint64_t idle = vga.UsToRetraceEdge();
    const uint64_t on = WaitStatus(vga, clock, 0x01, 0x00) - retraceEnd;
    EXPECT_NEAR(static_cast<double>(idle), static_cast<double>(on), 2.0 * Clock::kPollUs);
    EXPECT_LT(idle, 2000u);
    vga.In(0x3DA);
    EXPECT_GT(vga.UsToRetraceEdge(), 14000u) << "the retrace is a frame away";
}

TEST_F(VgaPorts, ReadingInputStatusResetsTheAttributeFlipFlop) {
    vga.SetMode(0x12);
    vga.In(0x3DA);
    vga.Out(0x3C0, 0x02);  // index 2; the flip-flop now expects data
    vga.In(0x3DA);         // back to index
    vga.Out(0x3C0, 0x05);
    vga.Out(0x3C0, 0x2A);
    EXPECT_EQ(vga.Attr(0x02), 0x02);
    EXPECT_EQ(vga.Attr(0x05), 0x2A);
    EXPECT_EQ(vga.In(0x3C0), 0x05);
    EXPECT_EQ(vga.In(0x3C1), 0x2A);
    // Without the reset the second write of a pair is data.
    vga.Out(0x3C0, 0x06);
    vga.Out(0x3C0, 0x27);
    EXPECT_EQ(vga.Attr(0x06), 0x27);
    EXPECT_EQ(vga.Attr(0x07), 0x07);
}

TEST_F(VgaPorts, PaletteRegistersIgnoreWritesWhileTheDisplayOwnsThem) {
    vga.SetMode(0x12);
    vga.In(0x3DA);
    vga.Out(0x3C0, 0x25);  // index 5 with the palette address source set
    vga.Out(0x3C0, 0x3F);
    EXPECT_EQ(vga.Attr(0x05), 0x05);
    EXPECT_EQ(vga.In(0x3C1), 0x05);  // still readable
    vga.Out(0x3C0, 0x34);            // colour select: not a palette register
    vga.Out(0x3C0, 0x0C);
    EXPECT_EQ(vga.Attr(0x14), 0x0C);
    vga.Out(0x3C0, 0x05);  // the CPU owns the palette: the write lands
    vga.Out(0x3C0, 0x3F);
    EXPECT_EQ(vga.Attr(0x05), 0x3F);
}

TEST_F(VgaPorts, CrtcProtectLocksTheTimingRegistersButNotLineCompareBit8) {
    vga.SetMode(0x12);  // leaves 11h bit 7 set
    Crtc(0x01, 0x37);
    Crtc(0x07, 0x00);
    EXPECT_EQ(CrtcRead(0x01), 0x4F);
    EXPECT_EQ(CrtcRead(0x07), 0x2E);  // only bit 4 went
    EXPECT_EQ(vga.LineCompare(), 0x2FF);
    Crtc(0x11, CrtcRead(0x11) & 0x7F);
    Crtc(0x01, 0x27);
    Crtc(0x07, 0x00);
    EXPECT_EQ(CrtcRead(0x01), 0x27);
    EXPECT_EQ(CrtcRead(0x07), 0x00);
}

TEST_F(VgaPorts, DacTakesThreeComponentsAnEntryAndMovesOn) {
    const auto untouched = vga.Dac(0x12);
    vga.Out(0x3C8, 0x10);
    for (int v : {0x01, 0x02, 0xFF, 0x04, 0x05, 0x06, 0x07, 0x08}) {
        vga.Out(0x3C9, static_cast<uint8_t>(v));
    }
    EXPECT_EQ(vga.Dac(0x10), (std::array<uint8_t, 3>{0x01, 0x02, 0x3F}));
    EXPECT_EQ(vga.Dac(0x11), (std::array<uint8_t, 3>{0x04, 0x05, 0x06}));
    EXPECT_EQ(vga.Dac(0x12), untouched);  // two of three components only
    EXPECT_EQ(vga.In(0x3C8), 0x12);
    EXPECT_EQ(vga.In(0x3C7), 0x00);
    vga.Out(0x3C7, 0x10);
    EXPECT_EQ(vga.In(0x3C7), 0x03);
    uint8_t back[6] = {};
    for (uint8_t& b : back) b = vga.In(0x3C9);
    EXPECT_EQ((std::array<uint8_t, 6>{back[0], back[1], back[2], back[3], back[4], back[5]}),
              (std::array<uint8_t, 6>{0x01, 0x02, 0x3F, 0x04, 0x05, 0x06}));
    vga.SetDac(0xFF, 0x40, 0x3F, 0x7F);
    EXPECT_EQ(vga.Dac(0xFF), (std::array<uint8_t, 3>{0x00, 0x3F, 0x3F}));
}

TEST_F(VgaPorts, MiscOutputMovesTheCrtcBetweenColourAndMonoPorts) {
    vga.SetMode(0x12);
    vga.Out(0x3C2, vga.In(0x3CC) & 0xFE);
    EXPECT_EQ(vga.In(0x3D4), 0xFF);
    vga.Out(0x3B4, 0x13);
    EXPECT_EQ(vga.In(0x3B5), 0x28);
    vga.In(0x3BA);
    vga.Out(0x3C0, 0x01);  // index
    vga.In(0x3BA);         // the mono status register resets the flip-flop now
    vga.Out(0x3C0, 0x02);
    vga.Out(0x3C0, 0x09);
    EXPECT_EQ(vga.Attr(0x01), 0x01);
    EXPECT_EQ(vga.Attr(0x02), 0x09);
    EXPECT_EQ(vga.In(0x3DA), 0xFF);
}

}  // namespace
}  // namespace platform
