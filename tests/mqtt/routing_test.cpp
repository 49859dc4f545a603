// What each kind of order-server message does, decided by its topic: events to the main
// window's page, print jobs, order counts, notifications, pop-ups, dialogs, reload and restart.

#include "mqtt/routing.hpp"

#include <gtest/gtest.h>

#include "mqtt/link_fixture.hpp"
#include "support/loopback_printer.hpp"
#include "text/outside_json.hpp"

using nlohmann::json;
using namespace tabro;
using namespace tabro::test;

namespace {

// Builds the payload that "mqtt-message" carries. The message sits under data.data, beside its
// topic, and a success flag appears at both levels. It is the same shape the page event shows in
// EveryJsonMessageIsToldToThePageLastAndMarksTheTime.
json envelope_event(const std::string& topic, const json& data)
{
    return {{"data", {{"data", data}, {"success", true}, {"topic", topic}}}, {"success", true}};
}

// Calls route_order_message directly, with no broker in between, so each test reads the emitted
// events, shell calls and counters as soon as routing returns.
class Routing : public OrderLinkFixture {
protected:
    void route(const std::string& topic, const json& message, bool retained = false)
    {
        // The message is serialised with dump, so even a JSON string such as "text" arrives as
        // valid JSON. Payloads that are not JSON must call route_order_message directly.
        mqtt::route_order_message(*services, topic, message.dump(), retained);
    }
    // Today's order counter, read through roll_daily_counters. Cases that share a test compare a
    // difference (orders() - before), because the count adds up across calls.
    std::uint32_t orders() { return companion::roll_daily_counters(harness.state.companion.today)->orders; }
};

}  // namespace

TEST_F(Routing, NonJsonIsOnlyLogged)
{
    // The payloads are empty, plain text, a cut-off object, two top-level values, and a lone 0xff
    // byte that is not UTF-8. None may emit, mark the time or count an order, even on a new-order
    // topic.
    for (const std::string payload : {"", "not json", "{\"a\":", "{} {}", "\xff"}) {
        mqtt::route_order_message(*services, "store/print/customer-order-placed", payload, false);
    }
    EXPECT_TRUE(harness.recorded.emitted.empty());
    EXPECT_FALSE(*harness.state.last_message_at.lock());
    EXPECT_EQ(orders(), 0u);
}

// A message nested deeper than any real one is taken as not JSON before anything copies it;
// one at the limit is routed as usual.
TEST_F(Routing, OverDeepMessagesAreTakenAsNotJson)
{
    // arrays(n) is n opening brackets followed by n closing ones; for example, arrays(2) is
    // "[[]]".
    const auto arrays = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    std::string objects;
    // Builds 200,000 nested objects of the form {"a":{"a":...1}}, closed by as many braces.
    for (int i = 0; i < 200'000; ++i) objects += R"({"a":)";
    objects += "1" + std::string(200'000, '}');
    // Three payloads nested too deeply: 400,000 arrays, 200,000 objects, and one level past
    // max_order_json_depth. Each is dropped before any event.
    for (const std::string& payload : {arrays(400'000), objects, arrays(text::max_order_json_depth + 1)})
        mqtt::route_order_message(*services, "store/print/customer-order-placed", payload, false);
    EXPECT_TRUE(harness.recorded.emitted.empty());
    EXPECT_FALSE(*harness.state.last_message_at.lock());

    // Exactly at the limit, the payload routes as usual. A store/menu topic matches no special
    // route, so the only event is the page's.
    mqtt::route_order_message(*services, "store/menu", arrays(text::max_order_json_depth), false);
    ASSERT_EQ(harness.recorded.emitted.size(), 1u);
    EXPECT_EQ(harness.recorded.emitted[0].first, "subscribe-mqtt-message");
}

TEST_F(Routing, EveryJsonMessageIsToldToThePageLastAndMarksTheTime)
{
    // The JSON string "text" is a valid message. The topic "anything" matches no route, so the
    // only event is the page notice with the full envelope.
    route("anything", "text");
    ASSERT_EQ(harness.recorded.emitted.size(), 1u);
    EXPECT_EQ(harness.recorded.emitted[0].first, "subscribe-mqtt-message");
    EXPECT_EQ(harness.recorded.emitted[0].second.dump(),
              R"({"data":{"data":"text","success":true,"topic":"anything"},"success":true})");
    EXPECT_TRUE(*harness.state.last_message_at.lock());
}

TEST_F(Routing, NewOrdersCountNotifyAndPopUpOnlyWithHeadingAndSubheading)
{
    const std::string topic = "shop/customer-order-placed";
    const std::string notification = "https://shop.tabropos.example/api/order/notification";
    struct Case {
        json message;
        bool popups_on;
        std::uint32_t counted;
        std::vector<std::pair<std::string, std::string>> notifications;
        std::vector<Popup> popups;
    };
    // Only an object whose heading and subheading are both strings, with a non-empty subheading,
    // counts an order and notifies. A number heading, a missing or empty subheading, or an array
    // does neither. A pop-up also needs popups on and a string url, and it opens at 450 by 450,
    // kept on top, with &ui=2 added.
    const Case cases[] = {
        {{{"heading", "Order 7"}}, true, 0, {}, {}},
        {{{"heading", "Order 7"}, {"subheading", ""}, {"url", notification}}, true, 0, {}, {}},
        {{{"heading", 7}, {"subheading", "x"}}, true, 0, {}, {}},
        {json::array({"Order 7", "2 items"}), true, 0, {}, {}},
        {{{"heading", "Order 7"}, {"subheading", "2 items"}}, true, 1, {{"Order 7", "2 items"}}, {}},
        {{{"heading", "Order 7"}, {"subheading", "2 items"}, {"url", 5}}, true, 1, {{"Order 7", "2 items"}}, {}},
        {{{"heading", "Order 7"}, {"subheading", "2 items"}, {"url", notification}}, false, 1, {{"Order 7", "2 items"}}, {}},
        {{{"heading", "Order 7"}, {"subheading", "2 items"}, {"url", notification + "?id=9"}}, true, 1,
         {{"Order 7", "2 items"}}, {{"Order 7", notification + "?id=9&ui=2", 450, 450, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.dump());
        harness.state.settings.lock()->order_popups = c.popups_on;
        const std::uint32_t before = orders();
        shell.notifications.clear();
        shell.popups.clear();
        harness.recorded.emitted.clear();
        route(topic, c.message);
        EXPECT_EQ(orders() - before, c.counted);
        EXPECT_EQ(shell.notifications, c.notifications);
        EXPECT_EQ(shell.popups, c.popups);
        // Every case, counted or not, emits exactly two events: the "mqtt-message" envelope first,
        // then the page notice.
        ASSERT_EQ(harness.recorded.emitted.size(), 2u);
        EXPECT_EQ(harness.recorded.emitted[0], std::make_pair(std::string("mqtt-message"), envelope_event(topic, c.message)));
        EXPECT_EQ(harness.recorded.emitted[1].first, "subscribe-mqtt-message");
    }
}

TEST_F(Routing, PopUpAddressGetsUi2OnlyOnTrustedNotificationPagesWithoutUi)
{
    // Pairs of input and expected output. Pairs with ui=2 added have an https scheme, a
    // shop.tabropos.example or tabropos.example host, the exact /api/order/notification path and
    // no ui query key. The scheme and host come back in lower case, and port 443 and an empty "?"
    // are dropped. An existing ui, even empty or 7, is kept. So is the percent-encoded key. The
    // key uix, which only starts with ui, still gets ui=2. A trailing slash, another host, http,
    // or text that is not a URL comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"https://shop.tabropos.example/api/order/notification", "https://shop.tabropos.example/api/order/notification?ui=2"},
        {"https://tabropos.example/api/order/notification?a=1", "https://tabropos.example/api/order/notification?a=1&ui=2"},
        {"HTTPS://Shop.TabroPOS.example:443/api/order/notification?", "https://shop.tabropos.example/api/order/notification?ui=2"},
        {"https://shop.tabropos.example/api/order/notification?ui=", "https://shop.tabropos.example/api/order/notification?ui="},
        {"https://shop.tabropos.example/api/order/notification?a=1&ui=7", "https://shop.tabropos.example/api/order/notification?a=1&ui=7"},
        {"https://shop.tabropos.example/api/order/notification?u%69=1", "https://shop.tabropos.example/api/order/notification?u%69=1"},
        {"https://shop.tabropos.example/api/order/notification?uix=1", "https://shop.tabropos.example/api/order/notification?uix=1&ui=2"},
        {"https://shop.tabropos.example/api/order/notification/", "https://shop.tabropos.example/api/order/notification/"},
        {"https://evil.example/api/order/notification", "https://evil.example/api/order/notification"},
        {"http://shop.tabropos.example/api/order/notification", "http://shop.tabropos.example/api/order/notification"},
        {"not a url", "not a url"},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(mqtt::order_popup_url(url), expected);
    }
}

TEST_F(Routing, MachineNotificationsByType)
{
    const std::string topic = "client-machine-notification/till-1";
    struct Case {
        json message;
        std::vector<Popup> popups;
        std::vector<std::pair<std::string, std::string>> notifications;
        std::size_t dialogs;
    };
    // A popup needs a title and the exact lower-case type "popup", so "Popup" is ignored. A popup
    // defaults to 450 by 450 on top. The string width "900" falls back to 450, while the numeric
    // height 300.5 is kept. alwaysOnTop counts only as a boolean. The type popupall defaults to
    // 800 by 600, reads its width from options, and stays on top despite a top-level alwaysOnTop
    // false. The type "notification" gives a shell notification, and the type "message" gives one
    // dialog.
    const Case cases[] = {
        {{{"type", "popup"}, {"url", "https://x.example/"}}, {}, {}, 0},
        {{{"title", "T"}, {"type", "Popup"}, {"url", "https://x.example/"}}, {}, {}, 0},
        {{{"title", "T"}, {"type", "popup"}, {"url", "https://x.example/"}}, {{"T", "https://x.example/", 450, 450, true}}, {}, 0},
        {{{"title", "T"}, {"type", "popup"}, {"width", "900"}, {"height", 300.5}, {"alwaysOnTop", false}},
         {{"T", "", 450, 300.5, false}}, {}, 0},
        {{{"title", "T"}, {"type", "popup"}, {"alwaysOnTop", "false"}}, {{"T", "", 450, 450, true}}, {}, 0},
        {{{"title", "T"}, {"type", "popupall"}, {"url", "https://x.example/a"}}, {{"T", "https://x.example/a", 800, 600, true}}, {}, 0},
        {{{"title", "T"}, {"type", "popupall"}, {"options", {{"width", 1000}}}, {"alwaysOnTop", false}},
         {{"T", "", 1000, 600, true}}, {}, 0},
        {{{"title", "T"}, {"type", "notification"}, {"message", "M"}}, {}, {{"T", "M"}}, 0},
        {{{"title", "T"}, {"type", "message"}, {"messageType", "warning"}, {"message", "M"}, {"subtitle", "S"}}, {}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.dump());
        shell.popups.clear();
        shell.notifications.clear();
        harness.recorded.dialogs.clear();
        harness.recorded.emitted.clear();
        route(topic, c.message);
        EXPECT_EQ(shell.popups, c.popups);
        EXPECT_EQ(shell.notifications, c.notifications);
        ASSERT_EQ(harness.recorded.dialogs.size(), c.dialogs);
        ASSERT_EQ(harness.recorded.emitted.size(), 2u);
        EXPECT_EQ(harness.recorded.emitted[0].first, "mqtt-message");
    }
    harness.recorded.dialogs.clear();
    // The dialog takes messageType as its kind, title as its title, message as its text and
    // subtitle as its detail. The detail keeps its surrounding spaces.
    route(topic, {{"title", "T"}, {"type", "message"}, {"messageType", "error"}, {"message", "M"}, {"subtitle", " S "}});
    ASSERT_EQ(harness.recorded.dialogs.size(), 1u);
    const auto& d = harness.recorded.dialogs[0];
    EXPECT_EQ(std::tie(d.kind, d.title, d.text, d.detail), std::make_tuple("error", "T", "M", " S "));
}

TEST_F(Routing, SystemInstructionsReloadOrRestartButNeverFromARetainedMessage)
{
    struct Case {
        std::string topic;
        json message;
        bool retained;
        int reloads, restarts;
        bool told;  // "subscribe-mqtt-message" follows
    };
    // A live hardReload true reloads, even when restartApplication is also true.
    // restartApplication alone restarts and emits no page notice. Non-boolean values, the subtopic
    // systemnotification/x and retained messages do nothing, but the page is still told.
    const Case cases[] = {
        {"systemnotification", {{"hardReload", true}, {"restartApplication", true}}, false, 1, 0, true},
        {"systemnotification", {{"restartApplication", true}}, false, 0, 1, false},
        {"systemnotification", {{"hardReload", "true"}, {"restartApplication", 1}}, false, 0, 0, true},
        {"systemnotification/x", {{"hardReload", true}}, false, 0, 0, true},
        {"systemnotification", {{"hardReload", true}}, true, 0, 0, true},
        {"systemnotification", {{"restartApplication", true}}, true, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic + " " + c.message.dump() + (c.retained ? " retained" : ""));
        shell.reloads = shell.restarts = 0;
        harness.recorded.emitted.clear();
        *harness.state.last_message_at.lock() = std::nullopt;
        route(c.topic, c.message, c.retained);
        EXPECT_EQ(shell.reloads, c.reloads);
        EXPECT_EQ(shell.restarts, c.restarts);
        EXPECT_EQ(events("subscribe-mqtt-message").size(), c.told ? 1u : 0u);
        EXPECT_TRUE(*harness.state.last_message_at.lock());
    }
}

TEST_F(Routing, PrintTopicsStartAJobEachAndWarnOnUnreadableOnes)
{
    LoopbackPrinter printer;
    const json job = {{"printId", "p-1"}, {"printerType", "network"},
                      {"option", {{"host", "127.0.0.1"}, {"port", printer.port()}}},
                      {"data", json::array({{{"type", "text"}, {"value", "Two coffees"}}})}};
    // "print" anywhere in the topic, also inside a longer word; with the new-order route too.
    route("reprinted/customer-order-placed", job);
    ASSERT_TRUE(printer.wait_for_jobs(1));
    EXPECT_EQ(events("mqtt-message").size(), 1u);

    route("store/print", "just text");
    route("store/print", {{"data", nullptr}});
    // A JSON string and an object with null data both fail to read as print jobs. Each logs one
    // line with the reader's error, nothing extra prints, and the page still hears of all three
    // messages.
    EXPECT_EQ(log.lines_ending("mqtt: bad print job on store/print: invalid type: string \"just text\", expected struct PrintJob").size(), 1u);
    EXPECT_EQ(log.lines_ending("mqtt: bad print job on store/print: invalid type: null, expected a sequence").size(), 1u);
    EXPECT_EQ(events("subscribe-mqtt-message").size(), 3u);
    EXPECT_EQ(printer.accepted(), 1u);
}
