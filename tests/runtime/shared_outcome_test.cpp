#include "runtime/shared_outcome.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using tabro::runtime::SharedOutcome;

// Waiters that come before and after the value all get the first value, each on its own
// executor, and none resumes inside the call that settles it.
TEST(SharedOutcome, EveryWaiterGetsTheFirstValueOnItsOwnExecutor)
{
    asio::io_context waiters_io, settler_io;
    SharedOutcome<std::string> outcome;
    std::vector<std::string> got;
    std::vector<std::thread::id> resumed_on;
    bool settling = false;

    auto waiter = [&]() -> asio::awaitable<void> {
        auto value = co_await outcome.wait();
        EXPECT_FALSE(settling);
        got.push_back(value);
        resumed_on.push_back(std::this_thread::get_id());
    };
    for (int i = 0; i < 3; ++i) asio::co_spawn(waiters_io, waiter(), asio::detached);
    waiters_io.poll();  // each runs until it waits
    waiters_io.restart();
    EXPECT_TRUE(got.empty()) << "nobody resumes before the value is there";

    asio::post(settler_io, [&] {
        settling = true;
        outcome.settle("first");
        outcome.settle("second");  // ignored
        settling = false;
    });
    std::thread settler([&] { settler_io.run(); });
    settler.join();

    asio::co_spawn(waiters_io, waiter(), asio::detached);  // after the value: at once
    waiters_io.run();
    EXPECT_EQ(got, (std::vector<std::string>(4, "first")));
    for (const auto& id : resumed_on) EXPECT_EQ(id, std::this_thread::get_id());
}
