#pragma once
// The one-shot road on which a new link's event loop tells the waiting connect task how its
// first connection went. The loop sends at most once; a loop that ends without sending closes
// the road, which the receiver sees at once.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tabro::mqtt {

struct FirstOutcome {
    bool ok = false;
    std::string error;  // when not ok
};

using FirstChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, FirstOutcome)>;

class FirstResultSender {
public:
    explicit FirstResultSender(std::shared_ptr<FirstChannel> channel) : channel_(std::move(channel)) {}
    FirstResultSender(FirstResultSender&&) = default;
    FirstResultSender& operator=(FirstResultSender&&) = delete;
    ~FirstResultSender();

    bool pending() const { return channel_ != nullptr; }
    // Sends once; later calls do nothing. A value nobody waits for any more is dropped.
    void send(FirstOutcome outcome);

private:
    std::shared_ptr<FirstChannel> channel_;
};

std::shared_ptr<FirstChannel> make_first_channel(boost::asio::any_io_executor executor);

// The outcome, or nothing when `limit` passed first or the sender went away without one.
boost::asio::awaitable<std::optional<FirstOutcome>> wait_first_result(FirstChannel& channel,
                                                                      std::chrono::milliseconds limit);

}  // namespace tabro::mqtt
