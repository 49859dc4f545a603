#include "runtime/runtime.hpp"

#include <exception>

namespace tabro::runtime {

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(io_)), blocking_(blocking_threads)
{
    for (unsigned i = 0; i < workers; ++i) {
        workers_.emplace_back([this] {
            // A handler that throws outside any task boundary is still only one failure.
            for (;;) {
                try {
                    io_.run();
                    return;
                } catch (...) {
                    report_fatal(std::current_exception(), "async worker");
                }
            }
        });
    }
}

Runtime::~Runtime() { stop(); }

void Runtime::stop()
{
    work_.reset();
    io_.stop();
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
    blocking_.stop();
    blocking_.join();
}

}  // namespace tabro::runtime
