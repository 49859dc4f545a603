/*
 * Checks AsyncMutex on one io_context in three ways: waiters are granted the lock in the order
 * they asked, try_lock reports whether the lock was free, and a guard dropped by an exception lets
 * the next waiter in. Each coroutine keeps its guard in a local, so the lock is held until that
 * coroutine's frame ends.
 */
#include "runtime/async_mutex.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <string>
#include <vector>

namespace asio = boost::asio;
using tabro::runtime::AsyncMutex;

TEST(AsyncMutex, GrantsWaitersInTheOrderTheyAsked)
{
    asio::io_context io;
    AsyncMutex mutex;
    std::vector<int> order;

    // The holder is spawned first, so it takes the free lock before any waiter asks, and its 20 ms
    // wait gives all five waiters time to queue behind it.
    auto holder = [&]() -> asio::awaitable<void> {
        auto g = co_await mutex.lock();
        order.push_back(0);
        asio::steady_timer t(io, std::chrono::milliseconds(20));
        co_await t.async_wait(asio::use_awaitable);  // held across a wait
        order.push_back(100);
    };
    auto waiter = [&](int n) -> asio::awaitable<void> {
        auto g = co_await mutex.lock();
        order.push_back(n);
    };
    asio::co_spawn(io, holder(), asio::detached);
    for (int n = 1; n <= 5; ++n) asio::co_spawn(io, waiter(n), asio::detached);
    io.run();
    // 100 coming before 1 shows that no waiter got in while the holder slept, and 1 to 5 in order
    // shows first-come grants.
    EXPECT_EQ(order, (std::vector<int>{0, 100, 1, 2, 3, 4, 5}));
}

TEST(AsyncMutex, TryLockFailsWhileHeldAndSucceedsAfter)
{
    AsyncMutex mutex;
    {
        auto first = mutex.try_lock();
        ASSERT_TRUE(first);
        // A second try_lock on a held mutex gives an empty result, and leaving the block destroys
        // first and frees the mutex.
        EXPECT_FALSE(mutex.try_lock());
    }
    EXPECT_TRUE(mutex.try_lock());
}

TEST(AsyncMutex, ReleasedOnExceptionSoTheNextWaiterRuns)
{
    asio::io_context io;
    AsyncMutex mutex;
    bool second_ran = false;
    auto failing = [&]() -> asio::awaitable<void> {
        auto g = co_await mutex.lock();
        throw std::runtime_error("send failed");
    };
    auto next = [&]() -> asio::awaitable<void> {
        auto g = co_await mutex.lock();
        second_ran = true;
    };
    // The completion handler swallows the exception so io.run does not rethrow it, and next can
    // only set second_ran if unwinding destroyed the failing coroutine's guard.
    asio::co_spawn(io, failing(), [](std::exception_ptr) {});
    asio::co_spawn(io, next(), asio::detached);
    io.run();
    EXPECT_TRUE(second_ran);
}
