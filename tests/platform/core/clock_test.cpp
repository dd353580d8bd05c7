// The clock's calendar: the local date that the time of day belongs to, and
// dates of day counts.
#include "platform/core/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The tick count moves exactly when the time to the next tick has passed, at
// any point of the day (the last tick of a day is shorter).
TEST(Clock, TimeToTheNextTickEndsWhereTheCountMoves) {
    for (uint32_t startMs : {0u, 12u * 3600 * 1000, 86'400'000u - 30}) {
        Clock c(Clock::Mode::kVirtual, startMs);
        for (int i = 0; i < 40; ++i) {
            const uint64_t ticks = c.TicksSinceStart();
            const uint64_t wait = c.UsToNextTick();
            ASSERT_GE(wait, 1u);
            c.Advance(wait - 1);
            ASSERT_EQ(c.TicksSinceStart(), ticks) << startMs << " " << i;
            c.Advance(1);
            ASSERT_EQ(c.TicksSinceStart(), ticks + 1) << startMs << " " << i;
            c.Advance(static_cast<uint64_t>(i) * 7919 % 40'000);  // somewhere into a tick
        }
    }
}

TEST(Clock, LocalDateIsTheDayOfTheTimeOfDayNotOfUtc) {
    struct Case {
        const char* name;
        uint32_t localMs;  // time of day at start
        int64_t epoch;     // UTC seconds at start
        CivilDate date;
    };
    constexpr uint32_t kHour = 3600 * 1000;
    const Case cases[] = {
        {"UTC", 12 * kHour, 739'195'200, {1993, 6, 4, 5}},
        // 00:30 local is 22:30 UTC the day before.
        {"two hours east", kHour / 2, 739'195'200 + 37'800, {1993, 6, 5, 6}},
        // 21:00 local is 02:00 UTC the day after.
        {"five hours west", 21 * kHour, 739'195'200 + 50'400, {1993, 6, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CivilDate d = Clock(Clock::Mode::kVirtual, c.localMs, c.epoch).LocalDate();
        EXPECT_EQ(d.year, c.date.year);
        EXPECT_EQ(d.month, c.date.month);
        EXPECT_EQ(d.day, c.date.day);
        EXPECT_EQ(d.weekday, c.date.weekday);
    }
}

TEST(Clock, DatesOfDayCountsAcrossLeapDaysAndBeforeTheEpoch) {
    struct Case {
        int64_t days;
        CivilDate date;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 4}},
        {11'016, {2000, 2, 29, 2}},
        {11'017, {2000, 3, 1, 3}},
        {-1, {1969, 12, 31, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        const CivilDate d = Clock::DateOfDay(c.days);
        EXPECT_EQ(d.year, c.date.year);
        EXPECT_EQ(d.month, c.date.month);
        EXPECT_EQ(d.day, c.date.day);
        EXPECT_EQ(d.weekday, c.date.weekday);
    }
}

}  // namespace
}  // namespace platform
