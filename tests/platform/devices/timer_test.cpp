// The 8254 timer's counters as programs read them.
#include "platform/devices/timer.h"

#include <gtest/gtest.h>

#include "tests/platform/devices/device_board.h"

namespace platform {
namespace {

TEST(Timer, LatchedCounterRunsDownWithTime) {
    DeviceBoard m;
    m.Out(0x43, 0xB4);  // counter 2, rate generator
    m.Out(0x42, 0x00);
    m.Out(0x42, 0xC0);  // C000h
    auto latch = [&]() {
        m.Out(0x43, 0x80);  // latch counter 2
        uint8_t lo = m.In(0x42);
        return static_cast<uint16_t>(lo | (m.In(0x42) << 8));
    };
    uint16_t first = latch();
    m.Sleep(10'000);  // 11932 timer clocks
    uint16_t second = latch();
    EXPECT_EQ(first - second, 11931);
}

TEST(Timer, Channel2ReportsItsFrequencyOnlyInPeriodicModesWithACompleteCount) {
    DeviceBoard m;
    EXPECT_EQ(m.timer.Channel2Hz(), 0u);
    m.Out(0x43, 0xB6);  // counter 2, square wave
    m.Out(0x42, 0xA9);
    EXPECT_EQ(m.timer.Channel2Hz(), 0u);  // half a count
    m.Out(0x42, 0x04);                    // 04A9h = 1193: 1000 Hz
    EXPECT_EQ(m.timer.Channel2Hz(), 1000u);
    m.Out(0x43, 0xB0);  // mode 0: one shot
    m.Out(0x42, 0xA9);
    m.Out(0x42, 0x04);
    EXPECT_EQ(m.timer.Channel2Hz(), 0u);
}

}  // namespace
}  // namespace platform
