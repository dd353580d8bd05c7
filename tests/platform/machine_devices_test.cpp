// The devices on the Machine: each reaches its vector through the interrupt
// controllers (the timer from the clock, the keyboard from a host's key, the
// serial ports and the mouse from their input), a masked line holding its
// input back; and the BIOS data area's records of the serial ports.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace platform {
namespace {

TEST(InterruptController, MaskedKeyboardLineKeepsKeysOutOfTheBuffer) {
    Machine m;
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) | 0x02));
    m.KeyEvent(0x1E, false, false);
    EXPECT_EQ(m.memory.Bda16(bda::kKbdHead), m.memory.Bda16(bda::kKbdTail));
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) & ~0x02));
    m.KeyEvent(0x1E, false, false);
    EXPECT_NE(m.memory.Bda16(bda::kKbdHead), m.memory.Bda16(bda::kKbdTail));
}

// Each device raises its line; a masked line holds its input back until the
// mask opens.
TEST(InterruptRequests, DevicesReachTheirVectorsThroughTheController) {
    struct Case {
        const char* device;
        int irq;
    };
    for (const Case& c : {Case{"timer", 0}, Case{"keyboard", 1}, Case{"COM2", 3}, Case{"COM1", 4},
                          Case{"mouse", 12}}) {
        Machine m;
        m.uart.AddPort(0);
        m.uart.AddPort(1);
        for (uint16_t base : {uint16_t{0x3F8}, uint16_t{0x2F8}}) {
            m.Out(static_cast<uint16_t>(base + 1), 0x01);  // received data interrupt
            m.Out(static_cast<uint16_t>(base + 4), 0x08);  // OUT2
        }
        int seen = 0;
        const uint8_t vector = static_cast<uint8_t>(c.irq < 8 ? 0x08 + c.irq : 0x70 + c.irq - 8);
        FarPtr previous = m.GetVector(vector);
        m.SetVector(vector, m.RegisterHandler([&](Regs& r) {
            ++seen;
            m.CallFar(previous, r);
            if (c.irq == 3 || c.irq == 4) {
                m.In(c.irq == 4 ? 0x3F8 : 0x2F8);  // take the byte: the line drops
                m.Out(0x20, 0x20);
            }
        }));
        const bool slave = c.irq >= 8;
        const uint16_t maskPort = slave ? 0xA1 : 0x21;
        const auto bit = static_cast<uint8_t>(1u << (c.irq & 7));
        m.Out(maskPort, static_cast<uint8_t>(m.In(maskPort) | bit));
        auto stir = [&] {
            switch (c.irq) {
                case 0:
                    m.Sleep(60'000);
                    break;
                case 1:
                    m.KeyEvent(0x1E, false, false);
                    break;
                case 3:
                    m.uart.Receive(1, 'x');
                    break;
                case 4:
                    m.uart.Receive(0, 'x');
                    break;
                default:
                    m.mouse.Motion(8, 0);
                    break;
            }
        };
        stir();
        EXPECT_EQ(seen, 0) << c.device;
        m.Out(maskPort, static_cast<uint8_t>(m.In(maskPort) & ~bit));
        EXPECT_EQ(seen, 1) << c.device;  // what waited, once
        stir();
        EXPECT_GE(seen, 2) << c.device;
        EXPECT_EQ(m.pic.InService(0), 0) << c.device;
        EXPECT_EQ(m.pic.InService(1), 0) << c.device;
    }
}

TEST(InterruptRequests, MousePacketsWaitWhileItsLineIsMasked) {
    Machine m;
    Regs r;
    m.Int(0x33, r);  // reset
    r = {};
    r.ax = 0x0003;
    m.Int(0x33, r);
    const uint16_t x = r.cx;
    m.Out(0xA1, static_cast<uint8_t>(m.In(0xA1) | 0x10));
    m.mouse.Motion(16, 0);
    m.mouse.Button(0, true);
    EXPECT_EQ(m.mouse.Buttons(), 0);
    m.Out(0xA1, static_cast<uint8_t>(m.In(0xA1) & ~0x10));
    EXPECT_EQ(m.mouse.Buttons(), 1);
    r = {};
    r.ax = 0x0003;
    m.Int(0x33, r);
    EXPECT_EQ(r.cx, x + 16);
}

TEST(Uart, PortsAreAbsentUntilAdded) {
    Machine m;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(m.uart.Present(i));
        EXPECT_EQ(m.memory.Bda16(static_cast<uint16_t>(2 * i)), 0);
        for (uint16_t off = 0; off < 8; ++off) {
            EXPECT_FALSE(m.uart.Claims(static_cast<uint16_t>(Uart::kBases[i] + off)));
        }
    }
    m.uart.AddPort(1);
    m.uart.AddPort(3);
    EXPECT_EQ(m.memory.Bda16(0), 0);
    EXPECT_EQ(m.memory.Bda16(2), 0x2F8);
    EXPECT_EQ(m.memory.Bda16(4), 0);
    EXPECT_EQ(m.memory.Bda16(6), 0x2E8);
    EXPECT_EQ((m.memory.Bda16(bda::kEquipment) >> 9) & 7, 2);
    EXPECT_TRUE(m.uart.Claims(0x2F8));
    EXPECT_TRUE(m.uart.Claims(0x2FF));
    EXPECT_FALSE(m.uart.Claims(0x300));
    EXPECT_FALSE(m.uart.Claims(0x3F8));
    // A restart keeps the ports the machine has.
    m.bios.PowerOn();
    EXPECT_EQ(m.memory.Bda16(2), 0x2F8);
    // Receiving on an absent port does nothing.
    m.uart.Receive(0, 'x');
    EXPECT_FALSE(m.uart.Present(0));
}

}  // namespace
}  // namespace platform
