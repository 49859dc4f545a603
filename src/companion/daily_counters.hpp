#pragma once
// Today's counts. Every reader and writer goes through roll_daily_counters, so the counts
// always belong to the local day they are read on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "print/printer_result.hpp"
#include "runtime/locked.hpp"

namespace tabro::companion {

struct DailyCounters {
    std::string day;  // local "%Y-%m-%d"; empty until the first roll
    std::uint32_t orders = 0;
    std::uint32_t printed = 0;
    std::uint32_t failed = 0;
};

struct CompanionState {
    runtime::Locked<DailyCounters> today;
    runtime::Locked<std::map<std::string, print::PrinterResult>> printers;
};

// The clock is a seam for tests; the program uses the system clock.
using Clock = std::function<std::chrono::system_clock::time_point()>;

// The local day of a time point, "%Y-%m-%d".
std::string local_day(std::chrono::system_clock::time_point at);

// Takes the lock, resets the counts when the local day text changed (a clock set back counts
// too), and hands the still locked counters to the caller. Throws BrokenLock when broken.
runtime::Locked<DailyCounters>::Guard roll_daily_counters(
    runtime::Locked<DailyCounters>& today, const Clock& now = std::chrono::system_clock::now);

}  // namespace tabro::companion
