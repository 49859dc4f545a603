/*
 * A first-come coroutine lock. lock() either takes a free lock or queues a resume callback, and
 * unlock() hands the lock straight to the oldest callback, never marking it free in between. held_
 * and waiters_ are read and changed only under mutex_.
 */
#include "runtime/async_mutex.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace asio = boost::asio;

namespace tabro::runtime {

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock()
{
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this](auto handler) {
            std::unique_lock g(mutex_);
            if (!held_) {
                held_ = true;
                g.unlock();
                // Resume through the handler's own executor, never inline inside initiation.
                auto ex = asio::get_associated_executor(handler);
                asio::post(ex, std::move(handler));
                return;
            }
            // The shared_ptr makes the queued callable copyable, as std::function requires,
            // whatever the handler's own copy rules are.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            waiters_.push_back([shared] {
                auto ex = asio::get_associated_executor(*shared);
                asio::post(ex, std::move(*shared));
            });
        },
        asio::use_awaitable);
    co_return Guard(this);
}

AsyncMutex::Guard AsyncMutex::try_lock()
{
    std::lock_guard g(mutex_);
    if (held_) return Guard();
    held_ = true;
    return Guard(this);
}

void AsyncMutex::unlock()
{
    std::function<void()> next;
    {
        std::lock_guard g(mutex_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        // Ownership passes straight to the first waiter, so nobody can overtake it.
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    // This runs after mutex_ is released, so the post happens outside the lock; held_ stays true
    // for the new owner.
    next();
}

}  // namespace tabro::runtime
