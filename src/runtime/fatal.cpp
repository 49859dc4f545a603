/*
 * Keeps the crash-report and before-exit hooks behind one mutex. It turns escaped exceptions into
 * a log line and a report, and on the main thread into an exit with code 101.
 */
#include "runtime/fatal.hpp"

#include <cstdlib>
#include <mutex>
#include <string>

#include "runtime/log.hpp"

namespace tabro::runtime {
namespace {

std::mutex hooks_mutex;
FatalReporter reporter;
std::function<void()> before_exit;

}  // namespace

void set_fatal_reporter(FatalReporter r)
{
    std::lock_guard g(hooks_mutex);
    reporter = std::move(r);
}

void set_before_fatal_exit(std::function<void()> hook)
{
    std::lock_guard g(hooks_mutex);
    before_exit = std::move(hook);
}

std::string describe(std::exception_ptr error)
{
    // A null pointer and an exception not derived from std::exception both give "unknown error".
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void report_fatal(std::exception_ptr error, std::string_view where) noexcept
{
    try {
        log::get(log::lib)->error("{} failed: {}", where, log::outside_text(describe(error)));
        FatalReporter r;
        {
            std::lock_guard g(hooks_mutex);
            // The hook is copied under the mutex and called outside it, so a hook may itself
            // replace the hooks without deadlocking.
            r = reporter;
        }
        if (r) r(error, where);
    } catch (...) {
        // Reporting must never turn one failure into two.
    }
}

void die_on_main_thread(std::exception_ptr error, std::string_view where) noexcept
{
    report_fatal(error, where);
    try {
        std::function<void()> hook;
        {
            std::lock_guard g(hooks_mutex);
            hook = before_exit;
        }
        if (hook) hook();
        log::flush();
    } catch (...) {
    }
    // std::_Exit runs no atexit handlers or static destructors, which is why the log is flushed
    // first.
    std::_Exit(101);
}

void install_terminate_handler()
{
    std::set_terminate([] {
        die_on_main_thread(std::current_exception(), "terminate");
    });
}

}  // namespace tabro::runtime
