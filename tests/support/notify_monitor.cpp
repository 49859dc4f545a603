/*
 * Records the Notify calls seen on a bus by turning a connection of its own into a monitor. The
 * constructor adds the filter before the BecomeMonitor call. From then on, every incoming method
 * call passes through filter, which copies the app name, summary and body text into calls_ under
 * mutex_. calls returns a copy of that list.
 */
#include "support/notify_monitor.hpp"

#include "support/private_bus.hpp"

namespace tabro::test {

NotifyMonitor::NotifyMonitor(const std::string& bus_address)
{
    connection_ = open_bus_connection(bus_address);
    if (connection_ == nullptr) return;
    // No destroy notify is given, so the filter uses this object directly; the destructor closes
    // the connection.
    g_dbus_connection_add_filter(connection_, &NotifyMonitor::filter, this, nullptr);
    // The rule list ends with nullptr, as the "^as" format needs.
    const char* rules[] = {"type='method_call',interface='org.freedesktop.Notifications',member='Notify'", nullptr};
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                  g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  5000, nullptr, nullptr);
    // active_ stays false when the bus refused or did not answer within 5 s.
    active_ = reply != nullptr;
    if (reply) g_variant_unref(reply);
}

NotifyMonitor::~NotifyMonitor()
{
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
}

std::vector<NotifyCall> NotifyMonitor::calls()
{
    std::lock_guard g(mutex_);
    return calls_;
}

GDBusMessage* NotifyMonitor::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self_ptr)
{
    auto* self = static_cast<NotifyMonitor*>(self_ptr);
    // Signals, replies and outgoing messages pass through untouched.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    GVariant* body = g_dbus_message_get_body(message);
    // Only a body with Notify's signature is recorded; any other incoming method call is still
    // dropped below.
    if (body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(susssasa{sv}i)"))) {
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *text = nullptr;
        guint32 replaces = 0;
        // "&s" borrows strings from the body, which stay valid until the message is released;
        // push_back copies them into std::string before that.
        g_variant_get_child(body, 0, "&s", &app);
        g_variant_get_child(body, 1, "u", &replaces);
        g_variant_get_child(body, 2, "&s", &icon);
        g_variant_get_child(body, 3, "&s", &summary);
        g_variant_get_child(body, 4, "&s", &text);
        std::lock_guard g(self->mutex_);
        self->calls_.push_back({app, summary, text});
    }
    // A monitor must never answer: the call is consumed here, not dispatched.
    g_object_unref(message);
    return nullptr;
}

}  // namespace tabro::test
