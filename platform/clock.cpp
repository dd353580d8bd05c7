// Virtual and real time for the virtual PC.
#include "platform/clock.h"

#include <ctime>
#include <thread>

namespace platform {

// Keeps one elapsed-microsecond count from which time of day, tick counts and epoch seconds are
// all derived, so they move together. In virtual mode the count changes only through Sleep, Poll
// and Advance; in real mode it follows the steady clock, so host clock changes after construction
// don't shift it.
Clock::Clock(Mode mode, uint32_t startOfDayMs, int64_t startEpoch)
    : mode_(mode),
      startUsOfDay_(static_cast<uint64_t>(startOfDayMs) * 1000),
      startEpoch_(startEpoch),
      realStart_(std::chrono::steady_clock::now()) {
    if (mode_ == Mode::kReal) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Real mode replaces both start arguments with host time; local noon gives 43,200,000,000,
        // hence the 64-bit arithmetic.
        startUsOfDay_ =
            (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
            1'000'000ull;
        startEpoch_ = static_cast<int64_t>(now);
    }
}

uint64_t Clock::NowUs() const {
    if (mode_ == Mode::kVirtual) return virtualUs_;
    auto d = std::chrono::steady_clock::now() - realStart_;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

void Clock::Sleep(uint64_t us) {
    if (mode_ == Mode::kVirtual) {
        virtualUs_ += us;
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
}

void Clock::Poll() {
    if (mode_ == Mode::kVirtual) virtualUs_ += kPollUs;
}

void Clock::Advance(uint64_t us) {
    if (mode_ == Mode::kVirtual) virtualUs_ += us;
}

uint64_t Clock::UsOfDay() const {
    // Wraps at midnight: starting at 23:59:59, two seconds later this gives 1,000,000.
    return (startUsOfDay_ + NowUs()) % kUsPerDay;
}

uint64_t Clock::TicksSinceStart() const {
    // Ticks counted from the last midnight before start, so that the tick of day
    // and the running count change at the same instants.
    uint64_t us = startUsOfDay_ + NowUs();
    // Taking whole days out first bounds the product to one day's worth; multiplying before
    // dividing keeps partial ticks from being lost early.
    return (us / kUsPerDay) * kTicksPerDay + (us % kUsPerDay) * kTicksPerDay / kUsPerDay;
}

uint32_t Clock::TickOfDay() const {
    return static_cast<uint32_t>(TicksSinceStart() % kTicksPerDay);
}

int64_t Clock::EpochSeconds() const {
    return startEpoch_ + static_cast<int64_t>(NowUs() / 1'000'000);
}

}  // namespace platform
