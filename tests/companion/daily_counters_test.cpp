/*
 * Tests roll_daily_counters, which takes a Locked DailyCounters and a clock and hands back a
 * handle to the counters. It compares the stored day text with the local date of the clock's time
 * and zeroes the three counts whenever the two differ. The fixture pins TZ to UTC so that the
 * dates built by at() are the local days the tests expect.
 */
#include "companion/daily_counters.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace std::chrono;
using tabro::companion::DailyCounters;
using tabro::companion::roll_daily_counters;
using tabro::runtime::Locked;

namespace {

struct FixedTimeZone : testing::Test {
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// Builds a UTC time point, at 12:00 unless an hour is given, so the day stays the same under the
// UTC fixture.
system_clock::time_point at(int y, unsigned m, unsigned d, int h = 12)
{
    return sys_days(year{y} / month{m} / day{d}) + hours{h};
}

}  // namespace

using DailyCountersTest = FixedTimeZone;

TEST_F(DailyCountersTest, FirstRollSetsTodayWithZeroCounts)
{
    Locked<DailyCounters> today;
    auto c = roll_daily_counters(today, [] { return at(2026, 1, 31); });
    EXPECT_EQ(c->day, "2026-01-31");
    EXPECT_EQ(c->orders + c->printed + c->failed, 0u);
}

TEST_F(DailyCountersTest, CountsSurviveTheSameDayAndResetOnAnyOtherDay)
{
    Locked<DailyCounters> today;
    auto now = at(2026, 1, 31, 9);
    auto clock = [&] { return now; };
    // The returned handle changes the counters in place, so the 3 printed here are still there at
    // the 23:00 roll below.
    roll_daily_counters(today, clock)->printed += 3;

    now = at(2026, 1, 31, 23);
    EXPECT_EQ(roll_daily_counters(today, clock)->printed, 3u);

    now = at(2026, 2, 1, 0);  // past midnight
    {
        auto c = roll_daily_counters(today, clock);
        EXPECT_EQ(c->day, "2026-02-01");
        EXPECT_EQ(c->printed, 0u);
        c->failed = 2;
    }

    now = at(2026, 1, 31, 9);  // clock set back a day: a different day text resets too
    auto c = roll_daily_counters(today, clock);
    EXPECT_EQ(c->day, "2026-01-31");
    EXPECT_EQ(c->failed, 0u);
}

TEST_F(DailyCountersTest, TheDayIsTheLocalDay)
{
    setenv("TZ", "Pacific/Auckland", 1);  // UTC+13 in January
    tzset();
    Locked<DailyCounters> today;
    // 12:00 UTC on 31 January is 01:00 on 1 February at UTC+13, so the stored day text is
    // "2026-02-01".
    EXPECT_EQ(roll_daily_counters(today, [] { return at(2026, 1, 31, 12); })->day, "2026-02-01");
}
