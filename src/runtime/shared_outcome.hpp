#pragma once
// A result that one task settles once and any number of other tasks wait for.

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tabro::runtime {

template <typename T>
class SharedOutcome {
public:
    SharedOutcome() = default;
    SharedOutcome(const SharedOutcome&) = delete;
    SharedOutcome& operator=(const SharedOutcome&) = delete;

    // The first value counts; a later one is ignored. Every waiter resumes on its own executor.
    void settle(T value)
    {
        std::vector<std::function<void(const T&)>> waiting;
        {
            std::lock_guard g(mutex_);
            if (value_) return;
            value_.emplace(std::move(value));
            waiting.swap(waiters_);
        }
        for (auto& resume : waiting) resume(*value_);
    }

    // A copy of the value, once it is settled (at once when it already is).
    boost::asio::awaitable<T> wait()
    {
        return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(T)>(
            [this](auto handler) {
                auto shared = std::make_shared<decltype(handler)>(std::move(handler));
                auto resume = [shared](const T& value) {
                    auto ex = boost::asio::get_associated_executor(*shared);
                    boost::asio::post(ex, [shared, value]() mutable { (*shared)(std::move(value)); });
                };
                std::unique_lock g(mutex_);
                if (!value_) {
                    waiters_.push_back(std::move(resume));
                    return;
                }
                g.unlock();
                resume(*value_);
            },
            boost::asio::use_awaitable);
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;
    std::vector<std::function<void(const T&)>> waiters_;
};

}  // namespace tabro::runtime
