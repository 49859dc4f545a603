#pragma once
// A mutual-exclusion lock for coroutines on the Asio run time, granted to waiters in the order
// they asked. It may be held across co_await (network sends, timers), unlike a plain mutex.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tabro::runtime {

class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept
        {
            if (this != &other) {
                release();
                owner_ = std::exchange(other.owner_, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        explicit operator bool() const { return owner_ != nullptr; }

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex* owner) : owner_(owner) {}
        void release()
        {
            if (owner_) std::exchange(owner_, nullptr)->unlock();
        }
        AsyncMutex* owner_ = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Suspends until the lock is free and this caller is first in line.
    boost::asio::awaitable<Guard> lock();

    // Takes the lock only when it is free right now; an empty guard otherwise.
    Guard try_lock();

private:
    void unlock();

    std::mutex mutex_;
    bool held_ = false;
    std::deque<std::function<void()>> waiters_;
};

}  // namespace tabro::runtime
