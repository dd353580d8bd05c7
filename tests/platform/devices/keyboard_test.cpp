// Keyboard controller ports and the interrupt controllers that carry its
// interrupt, on the board of the devices without a Machine.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/devices/device_board.h"

namespace platform {
namespace {

TEST(KeyboardController, OutputBufferHoldsTheLatestCodeUntilRead) {
    DeviceBoard m;
    m.Out(0x21, 0xFF);  // no interrupt 9: the bytes stay for the program
    EXPECT_EQ(m.In(0x64) & KeyboardController::kOutputFull, 0);
    m.KeyEvent(0x1E, false);
    m.KeyEvent(0x30, false);
    EXPECT_EQ(m.In(0x64) & KeyboardController::kOutputFull, KeyboardController::kOutputFull);
    EXPECT_EQ(m.In(0x60), 0x30);
    EXPECT_EQ(m.In(0x64) & KeyboardController::kOutputFull, 0);
    // Port 60h keeps showing the last byte after it was read.
    EXPECT_EQ(m.In(0x60), 0x30);
    m.KeyEvent(0x30, true);
    EXPECT_EQ(m.In(0x60), 0xB0);
}

TEST(KeyboardController, RepliesQueueBehindEachOther) {
    struct Case {
        const char* name;
        uint16_t port;
        uint8_t command;
        std::vector<uint8_t> replies;
    };
    const std::vector<Case> cases = {
        {"controller self test", 0x64, 0xAA, {0x55}}, {"interface test", 0x64, 0xAB, {0x00}},
        {"read command byte", 0x64, 0x20, {0x45}},    {"keyboard reset", 0x60, 0xFF, {0xFA, 0xAA}},
        {"keyboard echo", 0x60, 0xEE, {0xEE}},        {"enable scanning", 0x60, 0xF4, {0xFA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBoard m;
        m.Out(c.port, c.command);
        for (uint8_t want : c.replies) {
            EXPECT_TRUE(m.In(0x64) & KeyboardController::kOutputFull);
            EXPECT_EQ(m.In(0x60), want);
        }
        EXPECT_FALSE(m.In(0x64) & KeyboardController::kOutputFull);
    }
}

TEST(KeyboardController, CommandByteAndLedsTakeTheirArgument) {
    DeviceBoard m;
    m.Out(0x64, 0x60);
    m.Out(0x60, 0x65);  // the data byte goes to the command byte, not the keyboard
    EXPECT_FALSE(m.In(0x64) & KeyboardController::kOutputFull);
    m.Out(0x64, 0x20);
    EXPECT_EQ(m.In(0x60), 0x65);
    m.Out(0x60, 0xED);  // set LEDs, then the LED byte: two acknowledgements
    EXPECT_EQ(m.In(0x60), 0xFA);
    m.Out(0x60, 0x07);
    EXPECT_EQ(m.In(0x60), 0xFA);
    m.Out(0x64, 0xAD);
    EXPECT_FALSE(m.kbc.KeyboardEnabled());
    m.Out(0x64, 0xAE);
    EXPECT_TRUE(m.kbc.KeyboardEnabled());
}

TEST(KeyboardController, SystemControlPortReadsBackAndGatesTheSpeaker) {
    DeviceBoard m;
    m.Out(0x43, 0xB6);
    m.Out(0x42, 0xA9);
    m.Out(0x42, 0x04);  // 1193182 / 1193 = 1000 Hz
    m.Out(0x61, 0x80 | 0x0C | 0x03);
    EXPECT_EQ(m.In(0x61), 0x8F);
    EXPECT_EQ(m.speaker.Hz(), 1000u);
    m.Out(0x61, 0x0C);  // acknowledge bit cleared, speaker off, other bits kept
    EXPECT_EQ(m.In(0x61), 0x0C);
    EXPECT_EQ(m.speaker.Hz(), 0u);
}

TEST(InterruptController, MasksDecideWhichLinesReachTheCpu) {
    DeviceBoard m;
    m.Out(0x21, 0x00);
    m.Out(0xA1, 0x00);
    struct Case {
        uint8_t master, slave;
        std::vector<int> masked;
    };
    const std::vector<Case> cases = {
        {0x02, 0x00, {1}},
        {0x18, 0x00, {3, 4}},
        {0x00, 0x10, {12}},
        {0x04, 0x00, {2, 8, 9, 10, 11, 12, 13, 14, 15}},  // cascade closed
        {0xFF, 0xFF, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        m.Out(0x21, c.master);
        m.Out(0xA1, c.slave);
        EXPECT_EQ(m.In(0x21), c.master);
        EXPECT_EQ(m.In(0xA1), c.slave);
        std::vector<int> masked;
        for (int irq = 0; irq < 16; ++irq) {
            if (m.pic.Masked(irq)) masked.push_back(irq);
        }
        EXPECT_EQ(masked, c.masked);
    }
}

TEST(InterruptController, InitialisationSequenceDoesNotTouchTheMaskUntilDone) {
    DeviceBoard m;
    m.Out(0x20, 0x11);            // ICW1: cascade, ICW4 follows
    m.Out(0x21, 0x08);            // ICW2: vectors at 08h
    m.Out(0x21, 0x04);            // ICW3: slave on line 2
    m.Out(0x21, 0x01);            // ICW4: 8086 mode
    EXPECT_EQ(m.In(0x21), 0x00);  // initialisation clears the mask
    m.Out(0x21, 0xFD);            // now OCW1
    EXPECT_EQ(m.In(0x21), 0xFD);
    EXPECT_TRUE(m.pic.Masked(0));
    EXPECT_FALSE(m.pic.Masked(1));
    // Single controller, no ICW4: only ICW2 follows.
    m.Out(0xA0, 0x12);
    m.Out(0xA1, 0x70);
    m.Out(0xA1, 0x5A);
    EXPECT_EQ(m.In(0xA1), 0x5A);
}

TEST(InterruptController, EndOfInterruptCommandsAreCounted) {
    DeviceBoard m;
    unsigned master = m.pic.EoiCount(0), slave = m.pic.EoiCount(1);
    m.Out(0x20, 0x20);  // non-specific
    m.Out(0x20, 0x61);  // specific, line 1
    m.Out(0x20, 0x0B);  // OCW3 (read ISR): not an end of interrupt
    m.Out(0xA0, 0x20);
    EXPECT_EQ(m.pic.EoiCount(0) - master, 2u);
    EXPECT_EQ(m.pic.EoiCount(1) - slave, 1u);
    EXPECT_EQ(m.In(0x20), 0x00);  // nothing in service
}

}  // namespace
}  // namespace platform
