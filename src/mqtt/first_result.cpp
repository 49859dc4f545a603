/*
 * A one-shot handover of a link's first outcome from its event loop thread to the waiting
 * coroutine, carried over a concurrent channel that holds one value. Sending clears the sender, so
 * a sender that later goes away closes nothing. A sender destroyed unsent closes the channel, and
 * the waiter then returns at once.
 */
#include "mqtt/first_result.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tabro::mqtt {

namespace asio = boost::asio;

FirstResultSender::~FirstResultSender()
{
    // Only an unsent sender still holds the channel, so closing here tells the waiter that no
    // outcome will come.
    if (channel_) channel_->close();
}

void FirstResultSender::send(FirstOutcome outcome)
{
    if (!channel_) return;
    // try_send never blocks the loop thread. Its result is ignored, so a send to a closed channel
    // is simply lost.
    channel_->try_send(boost::system::error_code{}, std::move(outcome));
    channel_.reset();
}

std::shared_ptr<FirstChannel> make_first_channel(asio::any_io_executor executor)
{
    return std::make_shared<FirstChannel>(std::move(executor), 1);
}

asio::awaitable<std::optional<FirstOutcome>> wait_first_result(FirstChannel& channel, std::chrono::milliseconds limit)
{
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    // Races the receive against the timer; whichever finishes first cancels the other. Index 0 is
    // the channel.
    auto first = co_await (channel.async_receive(asio::as_tuple(asio::use_awaitable)) ||
                           timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (first.index() != 0) co_return std::nullopt;
    auto [error, outcome] = std::get<0>(std::move(first));
    // The error set here is what a closed channel gives, when the sender went away unsent.
    if (error) co_return std::nullopt;
    co_return std::move(outcome);
}

}  // namespace tabro::mqtt
