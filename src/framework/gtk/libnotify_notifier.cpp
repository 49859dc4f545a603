#include "framework/gtk/libnotify_notifier.hpp"

#include "framework/gtk/glib_text.hpp"
#include "runtime/fatal.hpp"

#include <libnotify/notify.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace tabro::framework::gtk {
namespace {

bool server_takes_body_markup()
{
    GList* caps = notify_get_server_caps();
    bool markup = false;
    for (GList* c = caps; c != nullptr; c = c->next)
        markup = markup || std::strcmp(static_cast<const char*>(c->data), "body-markup") == 0;
    g_list_free_full(caps, g_free);
    return markup;
}

std::optional<std::string> show_now(const std::string& app_name, const std::string& title, const std::string& body)
{
    // Initialised on first use, so a program that never notifies never talks to the service.
    if (!notify_is_initted() && !notify_init(app_name.c_str())) return "cannot initialise notifications";

    // The summary is plain text by the protocol; the body is read as markup by a server that
    // says so, and then must be escaped to show the text as given.
    std::string shown_body = valid_utf8_text(body);
    if (server_takes_body_markup()) {
        std::unique_ptr<gchar, decltype(&g_free)> escaped(g_markup_escape_text(shown_body.c_str(), -1), g_free);
        shown_body = escaped.get();
    }
    NotifyNotification* notification = notify_notification_new(valid_utf8_text(title).c_str(), shown_body.c_str(), nullptr);
    GError* error = nullptr;
    const bool shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (shown) return std::nullopt;
    std::string text = error != nullptr && error->message != nullptr ? error->message : "notification not shown";
    if (error != nullptr) g_error_free(error);
    return text;
}

// The one thread of the process that calls libnotify. libnotify keeps its D-Bus proxy in
// globals, and the proxy delivers the server's signals on the context it was made in: this
// thread's, which it runs, so no signal of a notification races with its release. The thread
// lives as long as the process; nothing joins it, as a call may wait for D-Bus's time limit.
class NotificationThread {
public:
    static NotificationThread& get()
    {
        static auto* const thread = new NotificationThread;  // never destroyed, as the thread never ends
        return *thread;
    }

    void post(std::function<void()> work)
    {
        using Work = std::function<void()>;
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<Work*>(data))();
                return G_SOURCE_REMOVE;
            },
            new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
        g_source_attach(source, context_);
        g_source_unref(source);
    }

private:
    NotificationThread() : context_(g_main_context_new())
    {
        std::thread([context = context_] {
            g_main_context_push_thread_default(context);
            g_main_loop_run(g_main_loop_new(context, FALSE));
        }).detach();
    }

    GMainContext* context_;
};

}  // namespace

struct LibnotifyNotifier::Shared {
    explicit Shared(std::string app) : app_name(std::move(app)) {}
    const std::string app_name;
    std::mutex counting;
    std::size_t waiting = 0;
    // Held while an outcome is told, and when the notifier goes: no outcome comes after that.
    std::mutex telling;
    std::atomic<bool> gone = false;
};

LibnotifyNotifier::LibnotifyNotifier(std::string app_name) : shared_(std::make_shared<Shared>(std::move(app_name))) {}

LibnotifyNotifier::~LibnotifyNotifier()
{
    std::lock_guard g(shared_->telling);
    shared_->gone = true;
}

void LibnotifyNotifier::notify(std::string title, std::string body, Outcome outcome)
{
    bool taken = false;
    {
        std::lock_guard g(shared_->counting);
        taken = shared_->waiting < max_waiting;
        if (taken) ++shared_->waiting;
    }
    if (!taken) {
        if (outcome) outcome("too many notifications are waiting for the notification server");
        return;
    }
    NotificationThread::get().post(
        [shared = shared_, title = std::move(title), body = std::move(body), outcome = std::move(outcome)] {
            std::optional<std::string> error;
            // This thread is a task boundary of its own: an exception ends only this
            // notification, which then counts as not shown.
            try {
                if (!shared->gone) error = show_now(shared->app_name, title, body);
            } catch (...) {
                runtime::report_fatal(std::current_exception(), "notification thread");
                error = "notification not shown";
            }
            {
                std::lock_guard g(shared->counting);
                --shared->waiting;
            }
            std::lock_guard g(shared->telling);
            if (!shared->gone && outcome) outcome(std::move(error));
        });
}

}  // namespace tabro::framework::gtk
