// The serial ports' FIFO mode as on the 16550A: FIFO control, the
// identification's FIFO bits, trigger levels, the character timeout, the
// overrun rule of a full FIFO, and the way back to the 8250 behaviour.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/devices/device_board.h"

namespace platform {
namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kIer = kCom1 + 1;
constexpr uint16_t kIir = kCom1 + 2;
constexpr uint16_t kFcr = kCom1 + 2;
constexpr uint16_t kLcr = kCom1 + 3;
constexpr uint16_t kMcr = kCom1 + 4;
constexpr uint16_t kLsr = kCom1 + 5;

class UartFifo : public ::testing::Test {
  protected:
    UartFifo() {
        m.uart.AddPort(0);
        // 9600 bit/s, 8 data bits, no parity, 1 stop bit: 10 bits, 1042 us a character.
        m.Out(kLcr, 0x80);
        m.Out(kCom1, 12);
        m.Out(kCom1 + 1, 0);
        m.Out(kLcr, 0x03);
    }
    void Feed(int count, char first = 'a') {
        for (int i = 0; i < count; ++i) m.uart.Receive(0, static_cast<uint8_t>(first + i));
    }
    DeviceBoard m;
};

TEST_F(UartFifo, FifoControlShowsInTheIdentification) {
    struct Case {
        uint8_t fcr;
        uint8_t iir;
    };
    const Case cases[] = {
        {0x00, 0x01},                              // 8250 behaviour, as after power-on
        {0x01, 0xC1}, {0xC7, 0xC1}, {0x08, 0x01},  // DMA mode alone: FIFOs stay off
        {0x06, 0x01},                              // clear bits without enable: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.fcr});
        m.Out(kFcr, c.fcr);
        EXPECT_EQ(m.In(kIir), c.iir);
    }
}

TEST_F(UartFifo, ReceivedDataInterruptWaitsForTheTriggerLevel) {
    struct Case {
        uint8_t fcr;
        int level;
    };
    const Case cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        m.Out(kFcr, 0x00);  // a change of the enable bit empties the FIFO
        m.Out(kFcr, c.fcr);
        m.Out(kIer, 0x01);
        Feed(c.level - 1);
        EXPECT_EQ(m.In(kIir), 0xC1);
        EXPECT_EQ(m.In(kLsr) & Uart::kDataReady, c.level > 1 ? Uart::kDataReady : 0);
        Feed(1);
        EXPECT_EQ(m.In(kIir), 0xC4);
        m.In(kCom1);  // below the level again
        EXPECT_EQ(m.In(kIir), 0xC1);
    }
}

TEST_F(UartFifo, SixteenBytesQueueAndAFullFifoLosesTheNextWithOverrun) {
    m.Out(kFcr, 0xC7);
    Feed(16, 'A');
    EXPECT_EQ(m.In(kLsr) & Uart::kOverrun, 0);
    Feed(1, 'z');
    EXPECT_EQ(m.In(kLsr) & (Uart::kOverrun | Uart::kDataReady), Uart::kOverrun | Uart::kDataReady);
    EXPECT_EQ(m.In(kLsr) & Uart::kOverrun, 0);  // read clears it
    std::vector<uint8_t> got;
    while ((m.In(kLsr) & Uart::kDataReady) != 0) got.push_back(m.In(kCom1));
    std::vector<uint8_t> want;
    for (int i = 0; i < 16; ++i) want.push_back(static_cast<uint8_t>('A' + i));
    EXPECT_EQ(got, want);
}

TEST_F(UartFifo, CharacterTimeoutAfterFourCharacterTimes) {
    m.Out(kFcr, 0xC1);  // trigger 14
    m.Out(kIer, 0x01);
    Feed(3);
    m.clock.Advance(4000);
    EXPECT_EQ(m.In(kIir), 0xC1);
    m.clock.Advance(200);  // 4 x 1042 us passed
    EXPECT_EQ(m.In(kIir), 0xCC);
    EXPECT_EQ(m.In(kIir), 0xCC);  // looking does not clear it
    EXPECT_EQ(m.In(kCom1), 'a');  // reading a byte does, and starts the count again
    EXPECT_EQ(m.In(kIir), 0xC1);
    m.clock.Advance(4200);
    EXPECT_EQ(m.In(kIir), 0xCC);
    m.In(kCom1);
    m.In(kCom1);
    m.clock.Advance(10'000);  // nothing left: no timeout
    EXPECT_EQ(m.In(kIir), 0xC1);
    // Without the received-data interrupt enabled, no timeout shows.
    m.Out(kIer, 0x00);
    Feed(1);
    m.clock.Advance(10'000);
    EXPECT_EQ(m.In(kIir), 0xC1);
}

TEST_F(UartFifo, TimeoutRaisesTheIrqWhileTheProgramWaits) {
    std::vector<uint8_t> seen;
    m.SetVector(0x0C, [&](Regs&) {
        const uint8_t id = m.In(kIir);
        seen.push_back(id);
        while ((m.In(kLsr) & Uart::kDataReady) != 0) m.In(kCom1);
        m.Out(0x20, 0x20);
    });
    m.Out(kFcr, 0x81);  // trigger 8
    m.Out(kIer, 0x01);
    m.Out(kMcr, 0x08);
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) & ~0x10));
    Feed(2);
    EXPECT_TRUE(seen.empty());
    m.Sleep(10'000);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0xCC}));
    Feed(8);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0xCC, 0xC4}));
}

TEST_F(UartFifo, ClearingAndDisablingEmptyTheFifo) {
    m.Out(kFcr, 0x01);
    Feed(5);
    m.Out(kFcr, 0x03);  // clear the receive FIFO, stay on
    EXPECT_EQ(m.In(kLsr) & Uart::kDataReady, 0);
    EXPECT_EQ(m.In(kIir), 0xC1);
    Feed(5);
    m.Out(kFcr, 0x00);  // off: emptied, and the 8250's overwrite rule is back
    EXPECT_EQ(m.In(kLsr) & Uart::kDataReady, 0);
    Feed(2, 'x');
    EXPECT_EQ(m.In(kLsr) & Uart::kOverrun, Uart::kOverrun);
    EXPECT_EQ(m.In(kCom1), 'y');
    EXPECT_EQ(m.In(kIir), 0x01);
}

TEST_F(UartFifo, ErrorsInTheFifoSetLineStatusBit7) {
    struct Case {
        uint8_t fcr;
        uint8_t error;
        uint8_t bit7;
    };
    const Case cases[] = {
        {0x01, Uart::kParityError, 0x80}, {0x01, Uart::kFramingError, 0x80},
        {0x01, Uart::kBreak, 0x80},       {0x01, Uart::kOverrun, 0x00},
        {0x00, Uart::kParityError, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.fcr} << " " << int{c.error});
        m.Out(kFcr, c.fcr);
        Feed(1);
        m.uart.LineError(0, c.error);
        const uint8_t lsr = m.In(kLsr);
        EXPECT_EQ(lsr & c.error, c.error);
        EXPECT_EQ(lsr & Uart::kFifoError, c.bit7);
        EXPECT_EQ(m.In(kLsr) & (Uart::kErrorBits | Uart::kFifoError), 0);
        m.In(kCom1);
    }
}

}  // namespace
}  // namespace platform
