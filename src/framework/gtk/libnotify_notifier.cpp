#include "framework/gtk/libnotify_notifier.hpp"

#include "framework/gtk/glib_text.hpp"

#include <libnotify/notify.h>

#include <cstring>
#include <memory>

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

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string app_name, runtime::MainThread& main)
    : app_name_(std::move(app_name)), main_(main)
{
}

std::optional<std::string> LibnotifyNotifier::notify(std::string title, std::string body)
{
    auto result = runtime::call_on_main(main_, [app = app_name_, title = std::move(title), body = std::move(body)] {
        return show_now(app, title, body);
    });
    if (!result) return "notification not shown: the event loop did not answer";
    return *result;
}

}  // namespace tabro::framework::gtk
