/*
 * Checks the boundary around spawned tasks and main-thread calls. An exception escaping a task
 * started with spawn goes to the fatal reporter under the task's name and ends only that task.
 * run_blocking runs its call on another thread and returns its value or rethrows its exception in
 * the awaiting task. call_on_main gives the callable's result from the main thread, or an empty
 * result when the work never answers. The fixture installs a reporter that records each report and
 * signals the first one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/fatal.hpp"
#include "runtime/main_thread.hpp"
#include "runtime/runtime.hpp"

namespace asio = boost::asio;
using namespace std::chrono_literals;
using tabro::runtime::Runtime;

namespace {

// This struct is shared between the test thread and the reporter, which may run on a runtime
// thread, so reports and fired are touched only under mutex. first is set once so a test can wait
// for the first report.
struct CapturedFatal {
    std::mutex mutex;
    std::vector<std::string> reports;
    std::promise<void> first;
    bool fired = false;
};

class TaskBoundary : public testing::Test {
protected:
    void SetUp() override
    {
        // Each report reads "where: description", for example "print job: boom" for the failing
        // task below.
        tabro::runtime::set_fatal_reporter([this](std::exception_ptr e, std::string_view where) {
            std::lock_guard g(captured_.mutex);
            captured_.reports.push_back(std::string(where) + ": " + tabro::runtime::describe(e));
            // A promise's value can be set only once, so fired keeps later reports from setting it
            // again.
            if (!captured_.fired) {
                captured_.fired = true;
                captured_.first.set_value();
            }
        });
    }
    // The reporter captures this fixture, so it is removed after each test so that later reports
    // do not reach a destroyed fixture.
    void TearDown() override { tabro::runtime::set_fatal_reporter(nullptr); }
    CapturedFatal captured_;
};

// A main thread stand-in with its own thread and queue.
class QueueThread : public tabro::runtime::MainThread {
public:
    // Members start in declaration order, so the work guard exists before the thread runs io_, and
    // run does not return while the queue is empty.
    QueueThread() : worker_([this] { io_.run(); }) {}
    ~QueueThread() override
    {
        // Dropping the guard lets run return once queued work is done, so join can finish.
        work_.reset();
        worker_.join();
    }
    void post(std::function<void()> work) override { asio::post(io_, std::move(work)); }
    bool is_current() const override { return std::this_thread::get_id() == worker_.get_id(); }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::thread worker_;
};

class DroppingThread : public tabro::runtime::MainThread {
public:
    // Work is discarded without running, like a main loop that has ended.
    void post(std::function<void()>) override {}
    bool is_current() const override { return false; }
};

}  // namespace

TEST_F(TaskBoundary, AnEscapedExceptionIsReportedAndEndsOnlyThatTask)
{
    Runtime rt(2, 1);
    std::atomic<bool> other_finished{false};
    tabro::runtime::spawn(
        rt.executor(),
        []() -> asio::awaitable<void> {
            throw std::runtime_error("boom");
            // co_return makes the lambda a coroutine, so the throw happens inside the spawned task
            // instead of when the lambda is called.
            co_return;
        }(),
        "print job");
    // A coroutine lambda's captures live in the closure, so the closure must outlive the task.
    auto other = [&]() -> asio::awaitable<void> {
        asio::steady_timer t(co_await asio::this_coro::executor, 20ms);
        co_await t.async_wait(asio::use_awaitable);
        other_finished = true;
    };
    tabro::runtime::spawn(rt.executor(), other(), "other");
    // Waits at most 5 s for the first report. The other task must still finish afterwards, which
    // shows that the failure ended only its own task.
    ASSERT_EQ(captured_.first.get_future().wait_for(5s), std::future_status::ready);
    // Polls up to 200 times at 5 ms each, about 1 s, for the other task's 20 ms timer to fire.
    for (int i = 0; i < 200 && !other_finished; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(other_finished);
    std::lock_guard g(captured_.mutex);
    ASSERT_EQ(captured_.reports.size(), 1u);
    EXPECT_EQ(captured_.reports[0], "print job: boom");
}

TEST_F(TaskBoundary, BlockingCallsRunOffTheTaskThreadAndCarryResultsAndErrors)
{
    Runtime rt(1, 1);
    std::promise<std::pair<int, std::string>> done;
    auto task = [&]() -> asio::awaitable<void> {
        auto caller = std::this_thread::get_id();
        // The call returns -1 if it ran on the awaiting task's thread, so 42 shows it ran
        // elsewhere.
        int value = co_await tabro::runtime::run_blocking(
            rt.blocking_pool(), [caller] { return std::this_thread::get_id() == caller ? -1 : 42; });
        std::string error;
        try {
            co_await tabro::runtime::run_blocking(rt.blocking_pool(),
                                                  []() -> int { throw std::runtime_error("spooler down"); });
        } catch (const std::exception& e) {
            error = e.what();
        }
        done.set_value({value, error});
    };
    tabro::runtime::spawn(rt.executor(), task(), "blocking");
    auto f = done.get_future();
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    auto [value, error] = f.get();
    EXPECT_EQ(value, 42);
    EXPECT_EQ(error, "spooler down");
}

TEST(CallOnMain, AnswersFromTheMainThreadOrCountsAsUnavailable)
{
    QueueThread main;
    // The callable reports whether it runs on the QueueThread's worker, so true shows call_on_main
    // posted it there and waited for the answer.
    auto on_main = tabro::runtime::call_on_main(main, [&] { return main.is_current(); });
    ASSERT_TRUE(on_main.has_value());
    EXPECT_TRUE(*on_main);

    DroppingThread gone;  // a loop that has ended drops the work
    // The posted work never runs, so after 50 ms without an answer the result is empty.
    EXPECT_FALSE(tabro::runtime::call_on_main(
                     gone, [] { return 1; }, 50ms)
                     .has_value());
}
