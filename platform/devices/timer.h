// The 8254 programmable interval timer: three counters behind ports 40h-42h
// and the control register at 43h. A counter's live value is derived from the
// clock since its count was loaded, so programs that latch and read it see it
// run down. Channel 0 keeps the BIOS's 18.2 Hz rate (the board's clock, not
// this counter, raises the timer interrupt); channel 2 drives the speaker,
// which is told whenever its output frequency may have changed. It knows
// nothing of the speaker's gate or of interrupts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {
class Clock;

class Timer {
  public:
    static constexpr uint32_t kInputHz = 1193182;
    using Report = std::function<void(const std::string&)>;

    Timer(const Clock& clock, Report unmodelled);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);

    // Called after every complete count or mode change of channel 2.
    void OnChannel2Change(std::function<void()> fn) { channel2Changed_ = std::move(fn); }
    // Output frequency of channel 2 in a periodic mode with a complete count
    // (the nearest whole frequency of the divisor); 0 otherwise.
    uint32_t Channel2Hz() const;

  private:
    struct Counter {
        uint8_t mode = 0;
        uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
        uint32_t reload = 0x10000;
        bool loaded = false;  // a complete count was written since the control word
        bool writeHigh = false;
        bool readHigh = false;
        bool latched = false;
        uint16_t latch = 0;
        uint8_t low = 0;
        uint64_t startUs = 0;
    };
    void Control(uint8_t v);
    void WriteCount(int channel, uint8_t v);
    uint8_t ReadCount(Counter& c);
    uint16_t CurrentCount(const Counter& c) const;

    const Clock& clock_;
    Report unmodelled_;
    std::function<void()> channel2Changed_;
    std::array<Counter, 3> counters_{};
};
}  // namespace platform
