#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using tabro::runtime::run_blocking;
using tabro::runtime::Runtime;

namespace {

template <typename T>
T await_on(Runtime& rt, asio::awaitable<T> task)
{
    std::promise<T> promise;
    auto future = promise.get_future();
    asio::co_spawn(rt.executor(), std::move(task), [&promise](std::exception_ptr e, T value) {
        if (e)
            promise.set_exception(e);
        else
            promise.set_value(std::move(value));
    });
    return future.get();
}

}  // namespace

TEST(RunBlocking, RunsOnThePoolAndOwnsWhatItCaptures)
{
    Runtime rt(2, 2);
    // Captures that own heap memory: the call must run once and free them once.
    std::string name(200, 'k');
    std::vector<int> bytes(1000, 7);
    auto caller = std::this_thread::get_id();
    auto task = [&]() -> asio::awaitable<std::string> {
        auto call = [name, bytes, caller] {
            EXPECT_NE(std::this_thread::get_id(), caller);
            return name + std::to_string(bytes.size());
        };
        co_return co_await run_blocking(rt.blocking_pool(), std::move(call));
    };
    for (int i = 0; i < 50; ++i) EXPECT_EQ(await_on(rt, task()), name + "1000");
}

TEST(RunBlocking, AnExceptionOfTheCallReachesTheAwaitingTask)
{
    Runtime rt(1, 1);
    std::string owned(100, 'x');
    // The call is a named local on purpose: g++ 12 destroys a temporary with owning captures
    // twice when an exception leaves the co_await expression that holds it.
    auto task = [&]() -> asio::awaitable<int> {
        auto call = [owned]() -> int { throw std::runtime_error(owned); };
        co_return co_await run_blocking(rt.blocking_pool(), std::move(call));
    };
    EXPECT_THROW(await_on(rt, task()), std::runtime_error);
}
