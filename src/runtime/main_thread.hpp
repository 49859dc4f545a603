#pragma once
// The one way onto the main thread (which owns every window and webview). The framework
// provides the real one; tests use an inline or queued stand-in.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace tabro::runtime {

class MainThread {
public:
    virtual ~MainThread() = default;
    // Queues work for the main thread; never runs it inline. The work may be dropped when
    // the loop has ended.
    virtual void post(std::function<void()> work) = 0;
    virtual bool is_current() const = 0;
};

inline constexpr std::chrono::seconds main_thread_wait{10};

// Runs fn on the main thread and waits for its result, at most `limit`. On the main thread
// itself it runs at once. Past the limit, or when the work was dropped, the answer is empty.
template <typename Fn>
auto call_on_main(MainThread& main, Fn fn, std::chrono::milliseconds limit = main_thread_wait)
    -> std::optional<decltype(fn())>
{
    using Result = decltype(fn());
    if (main.is_current()) return fn();
    // Only the posted work holds the promise: work dropped unrun breaks it, and the wait ends
    // at once instead of at the limit.
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    main.post([promise = std::move(promise), fn = std::move(fn)]() mutable {
        try {
            promise->set_value(fn());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    try {
        return future.get();
    } catch (const std::future_error&) {
        return std::nullopt;  // the work was dropped unrun
    }
}

}  // namespace tabro::runtime
