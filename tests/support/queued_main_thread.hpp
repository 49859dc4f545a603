#pragma once
// A main thread for tests without an event loop: posted work waits in a queue until the test
// thread (the "main thread") runs it.

#include "runtime/main_thread.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tabro::test {

class QueuedMainThread final : public runtime::MainThread {
public:
    void post(std::function<void()> work) override
    {
        {
            std::lock_guard g(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_all();
    }
    bool is_current() const override { return std::this_thread::get_id() == owner_; }

    // Runs queued work on the calling thread until `done` holds or the time is up.
    template <typename Pred>
    bool run_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return done();
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
        }
        return true;
    }

    // Runs whatever is queued now, nothing more.
    void run_pending()
    {
        std::unique_lock lock(mutex_);
        auto pending = std::move(queue_);
        queue_.clear();
        lock.unlock();
        for (auto& work : pending) work();
    }

private:
    std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace tabro::test
