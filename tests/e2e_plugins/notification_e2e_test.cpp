#include "e2e_plugins/desktop_session.hpp"
#include "framework/gtk/libnotify_notifier.hpp"
#include "support/notify_monitor.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <future>
#include <mutex>

namespace tabro::framework::gtk {
namespace {

using test::ChildProcess;
using test::DesktopSession;
using test::GlibMainThread;
using test::spin_until;

constexpr const char* notifications = "org.freedesktop.Notifications";

bool server_advertises(const std::string& capability)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(bus, notifications, "/org/freedesktop/Notifications", notifications,
                                                  "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return false;
    GVariantIter* iter = nullptr;
    const char* cap = nullptr;
    bool found = false;
    g_variant_get(reply, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &cap)) found = found || capability == cap;
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return found;
}

// What a server that reads the body as markup puts on the screen.
std::string shown_text(const std::string& markup)
{
    char* text = nullptr;
    if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, nullptr)) return "<not markup>";
    std::string shown = text;
    g_free(text);
    return shown;
}

TEST(NotificationE2E, DeliveredToTheServerWithHostileTextShownUnchanged)
{
    GlibMainThread main;
    LibnotifyNotifier notifier("com.tabro.test", main);
    test::NotifyMonitor monitor(DesktopSession::bus_address());
    ASSERT_TRUE(monitor.active());

    // No server on the bus yet: an error text, not a success and not a hang.
    auto missing = notifier.notify("unreachable", "nobody listens");
    ASSERT_TRUE(missing);
    EXPECT_NE(*missing, "");

    ChildProcess daemon({"/usr/lib/notification-daemon/notification-daemon"});
    ASSERT_TRUE(spin_until([] { return test::bus_name_has_owner(notifications); }));
    ASSERT_TRUE(server_advertises("body-markup")) << "the escaping below is only checked against a markup server";

    const std::string hostile = "<b>x</b> & %s%n";
    EXPECT_EQ(notifier.notify(hostile, hostile), std::nullopt);

    // From a worker thread: the call is carried over to the main thread, which keeps running.
    auto from_worker = std::async(std::launch::async, [&] { return notifier.notify("Orders", "New order 42"); });
    ASSERT_TRUE(spin_until([&] { return from_worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(from_worker.get(), std::nullopt);

    EXPECT_EQ(notifier.notify("", ""), std::nullopt);

    // A call to a server that is not there may be seen on the bus too; only the others count.
    auto delivered = [&] {
        auto calls = monitor.calls();
        std::erase_if(calls, [](const test::NotifyCall& c) { return c.summary == "unreachable"; });
        return calls;
    };
    ASSERT_TRUE(spin_until([&] { return delivered().size() >= 3; }));
    auto calls = delivered();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].app_name, "com.tabro.test");
    EXPECT_EQ(calls[0].summary, hostile) << "the summary is plain text and goes as given";
    EXPECT_EQ(calls[0].body, "&lt;b&gt;x&lt;/b&gt; &amp; %s%n");
    EXPECT_EQ(shown_text(calls[0].body), hostile);
    EXPECT_EQ(calls[1].summary, "Orders");
    EXPECT_EQ(calls[1].body, "New order 42");
    EXPECT_EQ(calls[2].summary, "");
    EXPECT_EQ(calls[2].body, "");

    // The server goes away: the next notification reports it.
    daemon.stop();
    ASSERT_TRUE(spin_until([] { return !test::bus_name_has_owner(notifications); }));
    auto gone = notifier.notify("unreachable", "server gone");
    ASSERT_TRUE(gone);
    EXPECT_NE(*gone, "");
}

}  // namespace
}  // namespace tabro::framework::gtk
