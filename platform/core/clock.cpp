// Virtual and real time for the virtual PC.
#include "platform/core/clock.h"

#include <ctime>
#include <thread>

namespace platform {

Clock::Clock(Mode mode, uint32_t startOfDayMs, int64_t startEpoch)
    : mode_(mode),
      startUsOfDay_(static_cast<uint64_t>(startOfDayMs) * 1000),
      startEpoch_(startEpoch),
      realStart_(std::chrono::steady_clock::now()) {
    if (mode_ == Mode::kReal) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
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
    return (startUsOfDay_ + NowUs()) % kUsPerDay;
}

uint64_t Clock::TicksSinceStart() const {
    // Ticks counted from the last midnight before start, so that the tick of day
    // and the running count change at the same instants.
    uint64_t us = startUsOfDay_ + NowUs();
    return (us / kUsPerDay) * kTicksPerDay + (us % kUsPerDay) * kTicksPerDay / kUsPerDay;
}

uint64_t Clock::UsToNextTick() const {
    const uint64_t inDay = (startUsOfDay_ + NowUs()) % kUsPerDay;
    const uint64_t tick = inDay * kTicksPerDay / kUsPerDay;
    // The first microsecond of the day whose tick count is tick + 1.
    uint64_t next = ((tick + 1) * kUsPerDay + kTicksPerDay - 1) / kTicksPerDay;
    if (next > kUsPerDay) next = kUsPerDay;
    return next > inDay ? next - inDay : 1;
}

uint32_t Clock::TickOfDay() const {
    return static_cast<uint32_t>(TicksSinceStart() % kTicksPerDay);
}

int64_t Clock::EpochSeconds() const {
    return startEpoch_ + static_cast<int64_t>(NowUs() / 1'000'000);
}

namespace {
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
}  // namespace

CivilDate Clock::LocalDate() const {
    // The time of day is local time and the epoch seconds are UTC; their
    // difference (rounded to a quarter hour) is the local offset.
    int64_t epoch = EpochSeconds();
    auto tod = static_cast<int64_t>(UsOfDay() / 1'000'000);
    int64_t offset = tod - (epoch - FloorDiv(epoch, 86400) * 86400);
    if (offset > 14 * 3600) offset -= 86400;
    if (offset < -12 * 3600) offset += 86400;
    offset = FloorDiv(offset + 450, 900) * 900;
    return DateOfDay(FloorDiv(epoch + offset, 86400));
}

CivilDate Clock::DateOfDay(int64_t days) {
    // 400-year eras of 146097 days, counted from 0000-03-01.
    int64_t z = days + 719468;
    int64_t era = FloorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    int64_t weekday = days - FloorDiv(days + 4, 7) * 7 + 4;  // 1970-01-01 was a Thursday
    return {static_cast<int>(year), static_cast<unsigned>(month), static_cast<unsigned>(day),
            static_cast<unsigned>(weekday)};
}

}  // namespace platform
