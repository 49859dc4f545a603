#include "framework/gtk/glib_main_thread.hpp"

#include <glib.h>

#include "runtime/fatal.hpp"

namespace tabro::framework::gtk {

namespace {

using Work = std::function<void()>;

gboolean run_once(gpointer data)
{
    auto* work = static_cast<Work*>(data);
    try {
        (*work)();
    } catch (...) {
        runtime::die_on_main_thread(std::current_exception(), "main thread");
    }
    return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

GlibMainThread::GlibMainThread() : owner_(std::this_thread::get_id()) {}

void GlibMainThread::post(std::function<void()> work)
{
    if (closed_.load()) return;  // dropped: its captures are released here
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Work(std::move(work)), free_work);
}

bool GlibMainThread::is_current() const { return std::this_thread::get_id() == owner_; }

void GlibMainThread::close() { closed_.store(true); }

}  // namespace tabro::framework::gtk
