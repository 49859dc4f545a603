/*
 * Claims org.freedesktop.Notifications on a bus and swallows every call made to that interface.
 * The filter gets its own heap copy of the shared_ptr to held_, and GLib frees that copy through
 * the destroy notify, so the recorded lists stay alive for as long as the filter can run. calls
 * and summaries copy the lists under the mutex. serving_ is true only when RequestName answered 1.
 */
#include "support/silent_notification_server.hpp"

#include "support/private_bus.hpp"

namespace tabro::test {
namespace {

constexpr const char* notifications = "org.freedesktop.Notifications";

}  // namespace

SilentNotificationServer::SilentNotificationServer(const std::string& bus_address)
{
    connection_ = open_bus_connection(bus_address);
    if (connection_ == nullptr) return;
    // The filter is in place before the name is requested, so no call that arrives right after
    // ownership escapes it.
    g_dbus_connection_add_filter(connection_, &SilentNotificationServer::filter, new std::shared_ptr<Held>(held_),
                                 [](gpointer held) { delete static_cast<std::shared_ptr<Held>*>(held); });
    // DBUS_NAME_FLAG_DO_NOT_QUEUE (4); the answer 1 means the name is ours.
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", notifications, 4u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    // A failed or timed-out request, or any answer other than 1, leaves serving_ false.
    if (reply == nullptr) return;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    serving_ = answer == 1;
}

SilentNotificationServer::~SilentNotificationServer()
{
    if (connection_ == nullptr) return;
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

std::vector<std::string> SilentNotificationServer::calls() const
{
    std::lock_guard g(held_->mutex);
    return held_->calls;
}

std::vector<std::string> SilentNotificationServer::summaries() const
{
    std::lock_guard g(held_->mutex);
    return held_->summaries;
}

// Runs on GDBus's own thread for every incoming message.
GDBusMessage* SilentNotificationServer::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                               gpointer held_ptr)
{
    // Only incoming method calls on the Notifications interface are taken; every member of it is
    // recorded, not only Notify.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_interface(message), notifications) != 0)
        return message;
    Held& held = **static_cast<std::shared_ptr<Held>*>(held_ptr);
    const char* member = g_dbus_message_get_member(message);
    GVariant* body = g_dbus_message_get_body(message);
    std::lock_guard g(held.mutex);
    // A call with no member name is recorded as an empty string.
    held.calls.emplace_back(member != nullptr ? member : "");
    if (body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(susssasa{sv}i)"))) {
        const char* summary = nullptr;
        // The summary is child 3 of Notify's body; it is copied before the message is released.
        g_variant_get_child(body, 3, "&s", &summary);
        held.summaries.emplace_back(summary);
    }
    // Taken and never answered: a call left to the filter's caller would get an error reply.
    g_object_unref(message);
    return nullptr;
}

}  // namespace tabro::test
