// Time base of one virtual PC. Real mode follows the host's monotonic clock;
// virtual mode moves only when the program waits (Sleep) or polls a time source
// (Poll), so scripted runs are deterministic and a busy wait on the tick count
// or the retrace bit always ends. It also gives the local calendar date that
// the BIOS real-time clock and DOS report. Called by the Machine, the bios,
// the vga status register, dos and the runtime; it calls nothing back.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// A calendar date, proleptic Gregorian.
struct CivilDate {
    int year = 1970;
    unsigned month = 1;    // 1-12
    unsigned day = 1;      // 1-31
    unsigned weekday = 4;  // 0 Sunday .. 6 Saturday
};

class Clock {
  public:
    enum class Mode { kVirtual, kReal };

    static constexpr uint32_t kTicksPerDay = 0x1800B0;  // 18.2065 ticks a second
    static constexpr uint64_t kUsPerDay = 86'400'000'000ull;
    // Virtual time a single poll of a time source costs, about what a 386 spends
    // on an I/O read and a compare.
    static constexpr uint64_t kPollUs = 20;

    // startOfDayMs: time of day at machine start (virtual mode; real mode reads
    // the host's local time). startEpoch: calendar seconds at machine start.
    explicit Clock(Mode mode = Mode::kVirtual, uint32_t startOfDayMs = 12 * 3600 * 1000,
                   int64_t startEpoch = 739'195'200 /* 1993-06-04 12:00:00 */);

    Mode mode() const { return mode_; }
    bool IsVirtual() const { return mode_ == Mode::kVirtual; }

    // Microseconds since machine start.
    uint64_t NowUs() const;
    double NowMs() const { return static_cast<double>(NowUs()) / 1000.0; }

    // The program waits: virtual time jumps, real time sleeps.
    void Sleep(uint64_t us);
    // The program polls a time source: virtual time creeps forward by kPollUs.
    void Poll();
    // Moves virtual time forward (used by tests and the script player); no-op in real mode.
    void Advance(uint64_t us);

    // Position in the day: ticks since midnight (0 .. kTicksPerDay-1) and days passed.
    uint32_t TickOfDay() const;
    uint64_t TicksSinceStart() const;  // monotonically growing tick count
    // Microseconds from now until the tick count next moves (at least 1).
    uint64_t UsToNextTick() const;
    uint64_t UsOfDay() const;
    int64_t EpochSeconds() const;
    // The local date now: the day the time of day belongs to, which near
    // midnight is not the calendar day of EpochSeconds (UTC) outside UTC.
    CivilDate LocalDate() const;
    // The date of a count of days since 1970-01-01.
    static CivilDate DateOfDay(int64_t days);

  private:
    Mode mode_;
    uint64_t virtualUs_ = 0;
    uint64_t startUsOfDay_;
    int64_t startEpoch_;
    std::chrono::steady_clock::time_point realStart_;
};

}  // namespace platform
