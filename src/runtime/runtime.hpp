#pragma once
// The async run time: one io_context run by a small pool of workers for tasks, a separate
// pool for blocking calls (CUPS, DNS), so a slow printer lookup never stalls a task, and one
// thread of its own for work whose many short steps must not hop between threads.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <thread>
#include <vector>

#include "runtime/fatal.hpp"

namespace tabro::runtime {

class Runtime {
public:
    explicit Runtime(unsigned workers = 2, unsigned blocking_threads = 4);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::any_io_executor executor() { return io_.get_executor(); }
    boost::asio::thread_pool& blocking_pool() { return blocking_; }
    // Run by exactly one thread: print jobs and their network sends. A send races its socket
    // against its timers step by step, and a job goes from the page's message to its printer
    // in a few short steps; handing each step to another thread costs more than the step itself.
    boost::asio::any_io_executor one_thread() { return one_thread_io_.get_executor(); }

    // Stops the workers and waits for them (tests; the program never shuts down on purpose).
    void stop();

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::io_context one_thread_io_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> one_thread_work_;
    boost::asio::thread_pool blocking_;
    std::vector<std::thread> workers_;
};

// Starts a task. An exception that escapes it is reported and ends only this task.
template <typename Executor>
void spawn(Executor ex, boost::asio::awaitable<void> task, std::string name)
{
    boost::asio::co_spawn(ex, std::move(task), [name = std::move(name)](std::exception_ptr error) {
        if (error) report_fatal(error, name);
    });
}

// Runs a blocking call on the blocking pool and resumes the awaiting task with its result.
// An exception from the call is rethrown in the awaiting task.
// Written as a plain post and hand-back, with the exception carried as a value and rethrown
// outside the co_await: g++ 12 destroyed captures twice both in a coroutine lambda on the pool
// and when an exception left a co_await expression with temporaries.
template <typename Fn>
auto run_blocking(boost::asio::thread_pool& pool, Fn fn) -> boost::asio::awaitable<decltype(fn())>
{
    using Result = decltype(fn());
    struct Done {
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
    };
    auto initiate = [&pool](auto handler, Fn call) {
        boost::asio::post(pool, [handler = std::move(handler), call = std::move(call)]() mutable {
            Done done;
            try {
                if constexpr (std::is_void_v<Result>)
                    call();
                else
                    done.value.emplace(call());
            } catch (...) {
                done.error = std::current_exception();
            }
            auto ex = boost::asio::get_associated_executor(handler);
            boost::asio::post(ex, [handler = std::move(handler), done = std::move(done)]() mutable {
                handler(std::move(done));
            });
        });
    };
    Done done = co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(Done)>(
        initiate, boost::asio::use_awaitable, std::move(fn));
    if (done.error) std::rethrow_exception(done.error);
    if constexpr (!std::is_void_v<Result>) co_return std::move(*done.value);
}

}  // namespace tabro::runtime
