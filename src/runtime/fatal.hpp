#pragma once
// What happens to an exception that escapes a task, a pool job or a thread of our own:
// it is reported (log line, and the crash-report client once telemetry installs its hook)
// and ends only that piece of work. On the main thread it ends the process with code 101.

#include <exception>
#include <functional>
#include <string_view>

namespace tabro::runtime {

using FatalReporter = std::function<void(std::exception_ptr, std::string_view where)>;

// Replaces the crash-report hook; the log line is always written.
void set_fatal_reporter(FatalReporter reporter);

// Reports an escaped exception from a task boundary. Never throws.
void report_fatal(std::exception_ptr error, std::string_view where) noexcept;

// Text of an exception for logs and reports.
std::string describe(std::exception_ptr error);

// Reports the error, runs the close hook (bounded by the caller) and exits with 101.
[[noreturn]] void die_on_main_thread(std::exception_ptr error, std::string_view where) noexcept;

// Runs before the process exits on a main-thread fatal error (the crash-report client's close).
void set_before_fatal_exit(std::function<void()> hook);

// Routes std::terminate through the same report before the process ends.
void install_terminate_handler();

}  // namespace tabro::runtime
