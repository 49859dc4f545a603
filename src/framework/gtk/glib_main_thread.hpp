#pragma once
// The main-thread hand-off on GLib: work is queued on the default main context (first in,
// first out) and its closure is freed even when it never runs.

#include <atomic>
#include <thread>

#include "runtime/main_thread.hpp"

namespace tabro::framework::gtk {

class GlibMainThread final : public runtime::MainThread {
public:
    GlibMainThread();  // the calling thread is the main thread
    void post(std::function<void()> work) override;
    bool is_current() const override;
    // After the loop has ended: later work is dropped at once, so no one waits for it.
    void close();

private:
    std::thread::id owner_;
    std::atomic<bool> closed_{false};
};

}  // namespace tabro::framework::gtk
