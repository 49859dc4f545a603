#include "e2e_plugins/desktop_session.hpp"
#include "framework/gtk/libnotify_notifier.hpp"
#include "support/notify_monitor.hpp"
#include "support/silent_notification_server.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace tabro::framework::gtk {
namespace {

using test::ChildProcess;
using test::DesktopSession;
using test::GlibMainThread;
using test::spin_until;

// The outcomes a notifier tells, from whichever thread, by the name each notification got.
class Outcomes {
public:
    Notifier::Outcome of(const std::string& name)
    {
        return [this, name](std::optional<std::string> error) {
            std::lock_guard g(mutex_);
            told_.emplace_back(name, std::move(error));
        };
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> told() const
    {
        std::lock_guard g(mutex_);
        return told_;
    }
    // Waits, running the main loop, for the outcome of `name`; "(no outcome)" when none came.
    std::optional<std::string> wait(const std::string& name) const
    {
        std::optional<std::optional<std::string>> found;
        spin_until([&] {
            for (const auto& [n, error] : told())
                if (n == name) found = error;
            return found.has_value();
        });
        if (!found) ADD_FAILURE() << "no outcome for " << name;
        return found.value_or("(no outcome)");
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::optional<std::string>>> told_;
};

std::optional<std::string> shown(Notifier& notifier, Outcomes& outcomes, const std::string& title, const std::string& body)
{
    notifier.notify(title, body, outcomes.of(title));
    return outcomes.wait(title);
}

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
    Outcomes outcomes;
    LibnotifyNotifier notifier("com.tabro.test");
    test::NotifyMonitor monitor(DesktopSession::bus_address());
    ASSERT_TRUE(monitor.active());

    // No server on the bus yet: an error text, not a success and not a hang.
    auto missing = shown(notifier, outcomes, "unreachable", "nobody listens");
    ASSERT_TRUE(missing);
    EXPECT_NE(*missing, "");

    ChildProcess daemon({"/usr/lib/notification-daemon/notification-daemon"});
    ASSERT_TRUE(spin_until([] { return test::bus_name_has_owner(notifications); }));
    ASSERT_TRUE(server_advertises("body-markup")) << "the escaping below is only checked against a markup server";

    const std::string hostile = "<b>x</b> & %s%n";
    EXPECT_EQ(shown(notifier, outcomes, hostile, hostile), std::nullopt);

    // From another thread, as the order link shows them.
    std::async(std::launch::async, [&] { notifier.notify("Orders", "New order 42", outcomes.of("Orders")); }).get();
    EXPECT_EQ(outcomes.wait("Orders"), std::nullopt);

    EXPECT_EQ(shown(notifier, outcomes, "", ""), std::nullopt);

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
    auto gone = shown(notifier, outcomes, "server gone", "");
    ASSERT_TRUE(gone);
    EXPECT_NE(*gone, "");
}

// A server that takes the call and never answers would otherwise hold it for D-Bus's time
// limit (25 s); everything below happens long before that.
TEST(NotificationE2E, AServerThatNeverAnswersHoldsUpNoCaller)
{
    GlibMainThread main;
    Outcomes outcomes;
    auto notifier = std::make_unique<LibnotifyNotifier>("com.tabro.test");
    auto server = std::make_unique<test::SilentNotificationServer>(DesktopSession::bus_address());
    ASSERT_TRUE(server->serving());

    // Handed over on the main thread, as the close handler does, and still unanswered while
    // the main thread goes on with its work.
    notifier->notify("held", "never answered", outcomes.of("held"));
    ASSERT_TRUE(spin_until([&] { return !server->calls().empty(); }));
    bool answered = false;
    main.post([&] { answered = true; });
    ASSERT_TRUE(spin_until([&] { return answered; }));
    EXPECT_EQ(server->calls().size(), 1u);
    EXPECT_TRUE(outcomes.told().empty()) << "the call was not left waiting";

    // Behind it, up to the limit wait their turn; the rest are refused at once.
    const std::size_t more = LibnotifyNotifier::max_waiting + 2;
    for (std::size_t i = 0; i < more; ++i) notifier->notify("behind " + std::to_string(i), "", outcomes.of("behind " + std::to_string(i)));
    const auto refused = outcomes.told();
    ASSERT_EQ(refused.size(), 3u);
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(refused[i].first, "behind " + std::to_string(LibnotifyNotifier::max_waiting - 1 + i));
        EXPECT_EQ(refused[i].second, "too many notifications are waiting for the notification server");
    }
    EXPECT_EQ(server->calls().size(), 1u) << "one call at a time reaches the server";

    // The server goes: the bus tells the waiting call, and the ones behind it find no server.
    // Each notification has exactly one outcome, an error.
    server.reset();
    ASSERT_TRUE(spin_until([&] { return outcomes.told().size() >= 1 + more; }));
    std::map<std::string, int> count;
    for (const auto& [name, error] : outcomes.told()) {
        ++count[name];
        EXPECT_TRUE(error && !error->empty()) << name;
    }
    EXPECT_EQ(count.size(), 1 + more);
    for (const auto& [name, n] : count) EXPECT_EQ(n, 1) << name;

    // A notifier that goes while its notification hangs does not wait for it, and tells
    // nothing afterwards.
    server = std::make_unique<test::SilentNotificationServer>(DesktopSession::bus_address());
    ASSERT_TRUE(server->serving());
    notifier->notify("at exit", "", outcomes.of("at exit"));
    ASSERT_TRUE(spin_until([&] { return server->calls().size() == 1; }));
    notifier.reset();
    server.reset();
    // Notifications are handed over one after another, so this one's outcome comes after the
    // hanging call has ended.
    LibnotifyNotifier next("com.tabro.test");
    EXPECT_NE(shown(next, outcomes, "next", ""), std::nullopt);
    for (const auto& [name, error] : outcomes.told()) EXPECT_NE(name, "at exit");
}

}  // namespace
}  // namespace tabro::framework::gtk
