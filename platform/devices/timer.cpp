// Timer counters: control words, count loading in the three access modes,
// latching, and the live count of a running counter.
#include "platform/devices/timer.h"

#include "platform/core/clock.h"

namespace platform {

namespace {
// Control word (port 43h): bits 7-6 counter, 5-4 access (0: latch), 3-1 mode.
constexpr uint8_t kChannelShift = 6;
// Access sits in bits 5-4. For a control word of B6h the shifts give channel 2, access 3 and mode
// 3.
constexpr uint8_t kAccessShift = 4;
constexpr uint8_t kModeShift = 1;
constexpr uint8_t kReadBack = 3;
constexpr uint8_t kLatchAccess = 0;
constexpr uint8_t kSquareWave = 3;
constexpr uint8_t kRateGenerator = 2;
}  // namespace

Timer::Timer(const Clock& clock, Report unmodelled)
    : clock_(clock), unmodelled_(std::move(unmodelled)) {}

uint8_t Timer::In(uint16_t port) {
    if (port == 0x43) return 0xFF;  // the control register cannot be read
    // Only ports 40h-42h may reach this line, since the port picks the counter without a range
    // check.
    return ReadCount(counters_[port - 0x40u]);
}

void Timer::Out(uint16_t port, uint8_t v) {
    if (port == 0x43) {
        Control(v);
    } else {
        WriteCount(port - 0x40, v);
    }
}

void Timer::Control(uint8_t v) {
    int channel = v >> kChannelShift;
    if (channel == kReadBack) {
        unmodelled_("timer read-back command");
        return;
    }
    Counter& c = counters_[static_cast<size_t>(channel)];
    uint8_t access = (v >> kAccessShift) & 3;
    // A latch command freezes the count and leaves mode, access and the running counter alone. A
    // second latch before the first is read changes nothing, so the program still gets the earlier
    // count.
    if (access == kLatchAccess) {
        if (!c.latched) {
            c.latch = CurrentCount(c);
            c.latched = true;
            c.readHigh = false;
        }
        return;
    }
    c.access = access;
    c.mode = (v >> kModeShift) & 7;
    if (c.mode > 5) c.mode = static_cast<uint8_t>(c.mode - 4);  // 6, 7 alias 2, 3
    // A new control word restarts both byte sequences, so a half-written or half-read count cannot
    // pair its bytes with the next one.
    c.writeHigh = false;
    c.readHigh = false;
    c.latched = false;
}

void Timer::WriteCount(int channel, uint8_t v) {
    Counter& c = counters_[static_cast<size_t>(channel)];
    uint32_t count = 0;
    switch (c.access) {
        case 1:
            count = v;
            break;
        case 2:
            count = static_cast<uint32_t>(v) << 8;
            break;
        default:
            // With access 3 the low byte is only held back. Reload, start time and the channel 2
            // callback wait for the high byte, so nobody sees half a divisor.
            if (!c.writeHigh) {
                c.low = v;
                c.writeHigh = true;
                return;
            }
            c.writeHigh = false;
            count = c.low | (static_cast<uint32_t>(v) << 8);
            break;
    }
    // A count of zero stands for 65536, the longest period, which also keeps the divisions by
    // reload defined.
    c.reload = count == 0 ? 0x10000 : count;
    c.loaded = true;
    c.startUs = clock_.NowUs();
    if (channel == 0 && c.reload != 0x10000) unmodelled_("timer channel 0 rate change");
    // Called last because the speaker answers by calling Channel2Hz, which must find the new
    // reload.
    if (channel == 2 && channel2Changed_) channel2Changed_();
}

uint32_t Timer::Channel2Hz() const {
    const Counter& c = counters_[2];
    bool periodic = c.mode == kSquareWave || c.mode == kRateGenerator;
    if (!c.loaded || !periodic) return 0;
    // Adding half the divisor rounds to the nearest: 2000 gives 597 Hz, where plain division would
    // give 596.
    return (kInputHz + c.reload / 2) / c.reload;
}

uint16_t Timer::CurrentCount(const Counter& c) const {
    if (!c.loaded) return 0;
    uint64_t ticks = (clock_.NowUs() - c.startUs) * kInputHz / 1'000'000;
    // The square-wave counter steps by two and reloads twice per period.
    uint64_t step = c.mode == kSquareWave ? (2 * ticks) % c.reload : ticks % c.reload;
    // With reload 2000 and 1193 ticks gone, mode 2 reads 807 and mode 3 reads 1614. At step 0 a
    // reload of 65536 wraps to 0 in 16 bits.
    return static_cast<uint16_t>(c.reload - step);
}

uint8_t Timer::ReadCount(Counter& c) {
    uint16_t value = c.latched ? c.latch : CurrentCount(c);
    uint8_t out = 0;
    switch (c.access) {
        case 1:
            out = static_cast<uint8_t>(value);
            c.latched = false;
            break;
        case 2:
            out = static_cast<uint8_t>(value >> 8);
            c.latched = false;
            break;
        default:
            out = static_cast<uint8_t>(c.readHigh ? value >> 8 : value);
            // In two-byte access the latch is released only after the high byte, so both halves
            // come from one count.
            if (c.readHigh) c.latched = false;
            c.readHigh = !c.readHigh;
            break;
    }
    return out;
}

}  // namespace platform
