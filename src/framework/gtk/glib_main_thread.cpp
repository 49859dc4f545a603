#include "framework/gtk/glib_main_thread.hpp"

#include <glib.h>

#include <mutex>
#include <unordered_set>
#include <vector>

#include "runtime/fatal.hpp"

namespace tabro::framework::gtk {

// The sources still queued, so close() can remove them: a queued closure left behind would
// run later, in whatever loop next turns the default context, against freed captures.
struct GlibMainThread::Queue {
    std::mutex mutex;
    bool closed = false;
    std::unordered_set<GSource*> pending;
};

namespace {

struct Posted {
    std::function<void()> work;
    std::shared_ptr<GlibMainThread::Queue> queue;
    GSource* source = nullptr;
};

gboolean run_once(gpointer data)
{
    auto* posted = static_cast<Posted*>(data);
    try {
        posted->work();
    } catch (...) {
        runtime::die_on_main_thread(std::current_exception(), "main thread");
    }
    return G_SOURCE_REMOVE;
}

// Runs when the source is destroyed: after it ran, or when close() removed it unrun.
void free_posted(gpointer data)
{
    auto* posted = static_cast<Posted*>(data);
    {
        std::lock_guard lock(posted->queue->mutex);
        posted->queue->pending.erase(posted->source);
    }
    delete posted;
}

}  // namespace

GlibMainThread::GlibMainThread() : owner_(std::this_thread::get_id()), queue_(std::make_shared<Queue>()) {}

GlibMainThread::~GlibMainThread() { close(); }

void GlibMainThread::post(std::function<void()> work)
{
    std::lock_guard lock(queue_->mutex);
    if (queue_->closed) return;  // dropped: its captures are released here
    auto* posted = new Posted{std::move(work), queue_};
    GSource* source = g_idle_source_new();
    posted->source = source;
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_once, posted, free_posted);
    // Recorded under the lock before the main thread can finish it: its free_posted waits here.
    queue_->pending.insert(source);
    g_source_attach(source, nullptr);
    g_source_unref(source);  // the context holds it until it is destroyed
}

bool GlibMainThread::is_current() const { return std::this_thread::get_id() == owner_; }

void GlibMainThread::close()
{
    std::vector<GSource*> queued;
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->closed) return;
        queue_->closed = true;
        // A ref each, so a source cannot go away between here and its removal below.
        for (GSource* source : queue_->pending) queued.push_back(g_source_ref(source));
    }
    for (GSource* source : queued) {
        g_source_destroy(source);  // frees the closure through free_posted
        g_source_unref(source);
    }
}

}  // namespace tabro::framework::gtk
