/*
 * Keeps the shared day counters tied to the local calendar day. local_day formats a time point as
 * a local date, and roll_daily_counters compares it under the lock with the stored day, starting
 * fresh counters when they differ.
 */
#include "companion/daily_counters.hpp"

#include <ctime>

namespace tabro::companion {

std::string local_day(std::chrono::system_clock::time_point at)
{
    std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    // localtime_r fills the caller's own tm, so concurrent callers share no static buffer.
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

runtime::Locked<DailyCounters>::Guard roll_daily_counters(runtime::Locked<DailyCounters>& today, const Clock& now)
{
    auto counters = today.lock();
    auto day = local_day(now());
    // Any change of the day text, forward or back, replaces the whole struct, so all three counts
    // start at zero.
    if (counters->day != day) *counters = DailyCounters{.day = std::move(day)};
    return counters;
}

}  // namespace tabro::companion
