#pragma once
// The main-thread hand-off on GLib: work is queued on the default main context (first in,
// first out) and its closure is freed even when it never runs.

#include <memory>
#include <thread>

#include "runtime/main_thread.hpp"

namespace tabro::framework::gtk {

class GlibMainThread final : public runtime::MainThread {
public:
    GlibMainThread();  // the calling thread is the main thread
    ~GlibMainThread() override;
    void post(std::function<void()> work) override;
    bool is_current() const override;
    // After the loop has ended: work still queued is removed unrun (its captures released at
    // once) and later work is dropped, so nothing posted outlives what it captured and no one
    // waits for it. Call on the main thread.
    void close();

    struct Queue;

private:
    std::thread::id owner_;
    std::shared_ptr<Queue> queue_;
};

}  // namespace tabro::framework::gtk
