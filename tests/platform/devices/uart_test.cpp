// Serial port registers as a program polls them, with a host feeding bytes.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/devices/device_board.h"

namespace platform {
namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kLsr = kCom1 + 5;

class UartPort : public ::testing::Test {
  protected:
    UartPort() { m.uart.AddPort(0); }
    DeviceBoard m;
};

TEST_F(UartPort, DataReadyUntilTheByteIsRead) {
    EXPECT_EQ(m.In(kLsr), Uart::kThrEmpty | Uart::kTransmitterEmpty);
    m.uart.Receive(0, 'k');
    EXPECT_EQ(m.In(kLsr) & Uart::kDataReady, Uart::kDataReady);
    EXPECT_EQ(m.In(kLsr) & Uart::kDataReady, Uart::kDataReady);  // looking does not take it
    EXPECT_EQ(m.In(kCom1), 'k');
    EXPECT_EQ(m.In(kLsr) & Uart::kDataReady, 0);
}

TEST_F(UartPort, UnreadByteIsOverwrittenWithOverrun) {
    m.uart.Receive(0, '1');
    EXPECT_EQ(m.In(kLsr) & Uart::kOverrun, 0);
    m.uart.Receive(0, '2');
    uint8_t lsr = m.In(kLsr);
    EXPECT_EQ(lsr & (Uart::kOverrun | Uart::kDataReady), Uart::kOverrun | Uart::kDataReady);
    EXPECT_EQ(m.In(kCom1), '2');
    // A reader that keeps up never sees an overrun.
    for (uint8_t b : {uint8_t{'a'}, uint8_t{'b'}, uint8_t{'c'}}) {
        m.uart.Receive(0, b);
        EXPECT_EQ(m.In(kLsr) & Uart::kOverrun, 0);
        EXPECT_EQ(m.In(kCom1), b);
    }
}

TEST_F(UartPort, ReadingLineStatusClearsEveryErrorBit) {
    const std::vector<uint8_t> errors = {Uart::kParityError, Uart::kFramingError, Uart::kBreak,
                                         Uart::kErrorBits};
    for (uint8_t e : errors) {
        m.uart.LineError(0, e);
        EXPECT_EQ(m.In(kLsr) & Uart::kErrorBits, e);
        EXPECT_EQ(m.In(kLsr) & Uart::kErrorBits, 0);
    }
    m.uart.Receive(0, 'a');
    m.uart.Receive(0, 'b');
    m.In(kLsr);
    EXPECT_EQ(m.In(kLsr), Uart::kThrEmpty | Uart::kTransmitterEmpty | Uart::kDataReady);
}

TEST_F(UartPort, TransmitterIsAlwaysReadyAndLogsWhatIsSent) {
    for (uint8_t b : {uint8_t{'h'}, uint8_t{'i'}}) {
        m.Out(kCom1, b);
        EXPECT_EQ(m.In(kLsr) & (Uart::kThrEmpty | Uart::kTransmitterEmpty),
                  Uart::kThrEmpty | Uart::kTransmitterEmpty);
    }
    EXPECT_EQ(m.uart.Transmitted(0), (std::vector<uint8_t>{'h', 'i'}));
}

// Hours of serial output hold a fixed amount of memory: the log keeps only the
// newest bytes, in order.
TEST_F(UartPort, LongOutputKeepsOnlyTheNewestBytes) {
    const size_t sent = 10 * Uart::kLogBytes + 3;
    for (size_t i = 0; i < sent; ++i) m.Out(kCom1, static_cast<uint8_t>(i));
    std::vector<uint8_t> log = m.uart.Transmitted(0);
    ASSERT_EQ(log.size(), Uart::kLogBytes);
    for (size_t i = 0; i < log.size(); ++i) {
        ASSERT_EQ(log[i], static_cast<uint8_t>(sent - Uart::kLogBytes + i)) << i;
    }
}

TEST_F(UartPort, DivisorLatchSharesTheDataRegisters) {
    m.Out(kCom1 + 3, 0x83);  // DLAB, 8 bits
    m.Out(kCom1 + 0, 0x0C);
    m.Out(kCom1 + 1, 0x00);
    EXPECT_EQ(m.uart.Baud(0), 9600u);
    EXPECT_EQ(m.In(kCom1 + 0), 0x0C);
    m.Out(kCom1 + 3, 0x03);
    m.Out(kCom1 + 1, 0x05);  // now the interrupt enable register
    EXPECT_EQ(m.In(kCom1 + 1), 0x05);
    EXPECT_EQ(m.uart.Baud(0), 9600u);
    EXPECT_TRUE(m.uart.Transmitted(0).empty());
    m.Out(kCom1 + 7, 0x5A);
    EXPECT_EQ(m.In(kCom1 + 7), 0x5A);
}

TEST_F(UartPort, ModemStatusShowsLinesAndTheirChanges) {
    EXPECT_EQ(m.In(kCom1 + 6), 0x00);
    m.uart.SetModemLines(0, Uart::kCts | Uart::kDcd | Uart::kRing);
    EXPECT_EQ(m.In(kCom1 + 6), 0xD0 | 0x01 | 0x08);
    EXPECT_EQ(m.In(kCom1 + 6), 0xD0);  // change bits cleared by reading
    m.uart.SetModemLines(0, Uart::kCts | Uart::kDcd);
    EXPECT_EQ(m.In(kCom1 + 6), 0x90 | 0x04);  // trailing edge of ring
}

TEST_F(UartPort, LoopbackReturnsSentBytesAndModemOutputs) {
    m.Out(kCom1 + 4, 0x10 | 0x03);  // loopback, DTR, RTS
    m.Out(kCom1, 0x42);
    EXPECT_TRUE(m.uart.Transmitted(0).empty());
    EXPECT_EQ(m.In(kLsr) & Uart::kDataReady, Uart::kDataReady);
    EXPECT_EQ(m.In(kCom1), 0x42);
    EXPECT_EQ(m.In(kCom1 + 6) & 0xF0, Uart::kCts | Uart::kDsr);
}

TEST_F(UartPort, InterruptIdentificationAndIrqDelivery) {
    std::vector<uint8_t> seen;
    m.SetVector(0x0C, [&](Regs&) { seen.push_back(m.In(kCom1 + 2)); });
    m.uart.Receive(0, 'a');  // no interrupt enabled yet
    m.In(kCom1);
    EXPECT_EQ(m.In(kCom1 + 2), 0x01);
    m.Out(kCom1 + 1, 0x01);  // received data interrupt
    m.uart.Receive(0, 'b');  // OUT2 off: the line does not reach the controller
    m.In(kCom1);
    EXPECT_TRUE(seen.empty());
    m.Out(kCom1 + 4, 0x08);  // OUT2
    m.uart.Receive(0, 'c');  // IRQ 4 masked at power-on
    m.In(kCom1);
    EXPECT_TRUE(seen.empty());
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) & ~0x10));
    m.uart.Receive(0, 'd');
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x04}));
    // Line status outranks received data.
    m.Out(kCom1 + 1, 0x05);
    m.uart.LineError(0, Uart::kFramingError);
    EXPECT_EQ(m.In(kCom1 + 2), 0x06);
    m.In(kLsr);
    EXPECT_EQ(m.In(kCom1 + 2), 0x04);
    m.In(kCom1);
    EXPECT_EQ(m.In(kCom1 + 2), 0x01);
    // THR empty: pending once enabled, cleared by reading the identification.
    m.Out(kCom1 + 1, 0x02);
    EXPECT_EQ(m.In(kCom1 + 2), 0x02);
    EXPECT_EQ(m.In(kCom1 + 2), 0x01);
}

}  // namespace
}  // namespace platform
