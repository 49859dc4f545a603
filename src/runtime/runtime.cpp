/*
 * Starts the run time's threads: `workers` threads share io_, one more runs one_thread_io_, and
 * the blocking pool has threads of its own. stop() ends them all, and the destructor calls it.
 */
#include "runtime/runtime.hpp"

#include <exception>

namespace tabro::runtime {

namespace {

// A handler that throws outside any task boundary is still only one failure.
void run_reporting(boost::asio::io_context& io)
{
    // run() returns only when the context is stopped or out of work; after a throw, the loop
    // reports it and runs the context again.
    for (;;) {
        try {
            io.run();
            return;
        } catch (...) {
            report_fatal(std::current_exception(), "async worker");
        }
    }
}

}  // namespace

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(io_)), one_thread_work_(boost::asio::make_work_guard(one_thread_io_)),
      blocking_(blocking_threads)
{
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { run_reporting(io_); });
    workers_.emplace_back([this] { run_reporting(one_thread_io_); });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop()
{
    work_.reset();
    one_thread_work_.reset();
    io_.stop();
    one_thread_io_.stop();
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
    blocking_.stop();
    blocking_.join();
}

}  // namespace tabro::runtime
