// The order link against a real broker: connect, keep or replace the link, refused logins,
// reconnects after an outage, subscriptions, and the bounded waits on a link's request queue.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "mqtt/link_fixture.hpp"
#include "mqtt/mqtt_link.hpp"
#include "support/loopback_printer.hpp"

using nlohmann::json;
using namespace tabro;
using namespace tabro::test;

namespace {

const json connected_reply = ok_reply("connected");
const json already_connected = ok_reply("already connected");
const json login_refused = failed_reply("Order connection login was refused");

using Link = LinkFixture;

}  // namespace

TEST_F(Link, ConnectsThenKeepsTheLinkForTheSameDetailsAndSubscribesOnlyNewTopics)
{
    EXPECT_EQ(connect(details("till-1", "orders", MqttBroker::password, {{{"topic", "menu"}}})), connected_reply);
    EXPECT_TRUE(link_connected());
    EXPECT_TRUE(eventually([&] { return broker.subscriptions("orders") == 1 && broker.subscriptions("menu") == 1; }));
    // The tray is set last, after the reply is on its way.
    EXPECT_TRUE(tray_settles_on(true));
    {
        std::lock_guard g(shell.mutex);
        EXPECT_EQ(shell.breadcrumbs, (std::vector<std::pair<std::string, std::string>>{{"mqtt", "connected"}}));
    }
    auto first_task = link().task;

    // The port as text gives the same key; topics already in the set cause no request.
    json again = details("till-1", " orders ", MqttBroker::password, {{{"topic", "menu"}}, {{"topic", "extra"}}});
    again["port"] = " " + std::to_string(broker.port());
    EXPECT_EQ(connect(again), already_connected);
    EXPECT_EQ(link().task, first_task);
    // Requests are carried out in order, so "extra" arriving alone shows no other was sent.
    EXPECT_TRUE(eventually([&] { return broker.subscriptions("extra") == 1; }));
    EXPECT_EQ(broker.subscriptions("orders"), 1u);
    EXPECT_EQ(broker.subscriptions("menu"), 1u);
    EXPECT_EQ(mqtt::mqtt_status_snapshot(harness.state.mqtt_link).topics,
              (std::vector<std::string>{"extra", "menu", "orders"}));

    broker.publish("extra", R"({"n":1})");
    EXPECT_TRUE(eventually([&] { return events("subscribe-mqtt-message").size() == 1; }));

    // Incomplete details leave the link as it is.
    EXPECT_EQ(connect(details("")), failed_reply("MQTT details are incomplete"));
    EXPECT_EQ(link().task, first_task);
    EXPECT_TRUE(link_connected());
}

TEST_F(Link, OtherDetailsReplaceTheLinkAndStopTheOldLoop)
{
    ASSERT_EQ(connect(details("till-1")), connected_reply);
    auto old_task = link().task;

    // Another client id: a new connection, and the old loop ends instead of reconnecting.
    ASSERT_EQ(connect(details("till-2")), connected_reply);
    EXPECT_NE(link().task, old_task);
    EXPECT_TRUE(old_task->wait_finished(std::chrono::seconds(10)));

    // A message reaches the page once: only the new link is subscribed.
    broker.publish("orders", R"({"n":1})");
    broker.publish("orders", R"({"n":2})");
    EXPECT_TRUE(eventually([&] { return events("subscribe-mqtt-message").size() >= 2; }));
    std::set<int> seen;
    for (auto& event : events("subscribe-mqtt-message")) EXPECT_TRUE(seen.insert(event["data"]["data"]["n"].get<int>()).second);

    // The same client id with a changed password: the old loop stops, the new login is refused.
    old_task = link().task;
    EXPECT_EQ(connect(details("till-2", "orders", "changed-secret")), login_refused);
    EXPECT_TRUE(old_task->wait_finished(std::chrono::seconds(10)));
    EXPECT_TRUE(tray_settles_on(false));
    EXPECT_EQ(log.text().find("changed-secret"), std::string::npos);
    EXPECT_EQ(log.text().find(MqttBroker::password), std::string::npos);
}

TEST_F(Link, RefusedLoginEndsTheLoopReloadsOnceAndNeverShowsThePassword)
{
    EXPECT_EQ(connect(details("till-3", "orders", "wrong-pass-123")), login_refused);
    EXPECT_TRUE(link().task->wait_finished(std::chrono::seconds(10)));
    EXPECT_EQ(shell.reloads, 1);
    const auto status = mqtt::mqtt_status_snapshot(harness.state.mqtt_link);
    EXPECT_FALSE(status.connected);
    EXPECT_EQ(status.topics, std::vector<std::string>{"orders"});
    // Never connected: the tray, which said "connecting", says so.
    EXPECT_TRUE(tray_settles_on(false));
    {
        std::lock_guard g(shell.mutex);
        EXPECT_EQ(std::count(shell.tray.begin(), shell.tray.end(), true), 0);
    }

    // The same details again: the ended link is replaced, refused again, no second reload.
    EXPECT_EQ(connect(details("till-3", "orders", "wrong-pass-123")), login_refused);
    EXPECT_EQ(shell.reloads, 1);
    EXPECT_EQ(log.lines_ending("mqtt: login refused, waiting for new details").size(), 2u);
    EXPECT_EQ(log.lines_ending("connect-mqtt: Order connection login was refused").size(), 2u);
    {
        std::lock_guard g(harness.recorded.mutex);
        ASSERT_EQ(harness.recorded.telemetry.size(), 2u);
        EXPECT_EQ(harness.recorded.telemetry[0].kind, "mqtt-login-refused");
        EXPECT_EQ(harness.recorded.telemetry[0].message, "Order connection login was refused");
        for (auto& event : harness.recorded.telemetry) EXPECT_EQ(event.message.find("wrong-pass"), std::string::npos);
    }
    EXPECT_EQ(log.text().find("wrong-pass-123"), std::string::npos);
    for (auto& script : page->scripts) EXPECT_EQ(script.find("wrong-pass-123"), std::string::npos);

    // Right details after the refusal connect again.
    EXPECT_EQ(connect(details("till-3")), connected_reply);
}

TEST_F(Link, ReconnectsAfterAnOutageAndSubscribesEveryTopicAgain)
{
    ASSERT_EQ(connect(details("till-4", "orders")), connected_reply);
    EXPECT_EQ(subscribe("added/by/page"), std::nullopt);
    EXPECT_TRUE(eventually([&] { return broker.subscriptions("added/by/page") == 1; }));

    EXPECT_TRUE(tray_settles_on(true));
    broker.stop();
    EXPECT_TRUE(eventually([&] { return !link_connected(); }));
    EXPECT_TRUE(tray_settles_on(false));
    // Let a few attempts fail, so the back-off grows.
    EXPECT_TRUE(eventually([&] { return log.text().find("retrying in 0.2s") != std::string::npos; }));
    broker.start();
    EXPECT_TRUE(eventually([&] { return link_connected(); }));
    EXPECT_TRUE(eventually([&] { return broker.subscriptions("orders") == 2 && broker.subscriptions("added/by/page") == 2; }));
    EXPECT_TRUE(tray_settles_on(true));
    const auto waits = log.lines();
    std::vector<std::string> delays;
    for (const auto& line : waits) {
        if (auto at = line.find("retrying in "); at != std::string::npos) delays.push_back(line.substr(at + 12));
    }
    ASSERT_GE(delays.size(), 3u);
    EXPECT_EQ(delays[0], "0.05s");
    EXPECT_EQ(delays[1], "0.1s");
    EXPECT_EQ(delays[2], "0.2s");

    broker.publish("added/by/page", R"({"after":"restart"})");
    EXPECT_TRUE(eventually([&] { return events("subscribe-mqtt-message").size() == 1; }));
}

// The waits between failed attempts double from the first one up to the longest, and start
// again at the first after a connection. The program's own series is 1, 2, 4, 8, 16, 30 s;
// here the same shape on a shorter scale.
TEST_F(Link, BackOffDoublesUpToTheLongestWaitAndStartsOverAfterAConnection)
{
    EXPECT_EQ(mqtt::LinkTimings{}.first_retry, std::chrono::seconds(1));
    EXPECT_EQ(mqtt::LinkTimings{}.longest_retry, std::chrono::seconds(30));
    services->timings.first_retry = std::chrono::milliseconds(20);
    services->timings.longest_retry = std::chrono::milliseconds(600);
    const auto waits = [&] {
        std::vector<std::string> out;
        for (const auto& line : log.lines())
            if (auto at = line.find("retrying in "); at != std::string::npos) out.push_back(line.substr(at + 12));
        return out;
    };

    ASSERT_EQ(connect(details("till-10")), connected_reply);
    broker.stop();
    ASSERT_TRUE(eventually([&] { return waits().size() >= 7; }));
    broker.start();
    ASSERT_TRUE(eventually([&] { return link_connected(); }));
    const std::size_t before = waits().size();
    broker.stop();
    ASSERT_TRUE(eventually([&] { return waits().size() >= before + 2; }));

    const auto seen = waits();
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 7),
              (std::vector<std::string>{"0.02s", "0.04s", "0.08s", "0.16s", "0.32s", "0.6s", "0.6s"}));
    EXPECT_EQ(std::vector<std::string>(seen.begin() + before, seen.begin() + before + 2),
              (std::vector<std::string>{"0.02s", "0.04s"}));
}

// A login refused after the link had been up (the password changed on the server): the loop
// ends instead of trying again, the page is reloaded at most once, and the tray says so.
TEST_F(Link, ALoginRefusedAfterTheLinkWasUpEndsTheLoop)
{
    ASSERT_EQ(connect(details("till-11")), connected_reply);
    EXPECT_TRUE(tray_settles_on(true));
    broker.stop();
    broker.set_password("rotated-elsewhere");
    broker.start();

    EXPECT_TRUE(link().task->wait_finished(std::chrono::seconds(20)));
    EXPECT_TRUE(tray_settles_on(false));
    EXPECT_FALSE(mqtt::mqtt_status_snapshot(harness.state.mqtt_link).connected);
    EXPECT_EQ(log.lines_ending("mqtt: login refused, waiting for new details").size(), 1u);
    {
        std::lock_guard g(shell.mutex);
        EXPECT_EQ(shell.reloads, 1);
    }
    // Nothing is sent for the first connection's result any more: the page got its answer.
    EXPECT_EQ(connect_replies().size(), 1u);

    // The page connects again with the same details after its reload: refused at once,
    // and no second reload within the guard time.
    EXPECT_EQ(connect(details("till-11")), login_refused);
    std::lock_guard g(shell.mutex);
    EXPECT_EQ(shell.reloads, 1);
}

// A connected link replaced by one that cannot reach its server: the old loop stops, and the
// tray, which said "connected", turns to "not connected" and stays there.
TEST_F(Link, ALinkReplacedByAnUnreachableOneLeavesTheTrayNotConnected)
{
    services->timings.first_result_wait = std::chrono::milliseconds(300);
    ASSERT_EQ(connect(details("till-12")), connected_reply);
    EXPECT_TRUE(tray_settles_on(true));
    auto old_task = link().task;
    json unreachable = details("till-12");
    unreachable["port"] = refused_port();
    EXPECT_EQ(connect(unreachable), failed_reply("Could not reach the order server yet; still trying"));
    EXPECT_TRUE(old_task->wait_finished(std::chrono::seconds(10)));
    EXPECT_TRUE(tray_settles_on(false));
    // Long enough for several failed attempts, each of which could have set the tray.
    EXPECT_TRUE(eventually([&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.ends_with("retrying in 0.2s"); }) >= 2;
    }));
    std::lock_guard g(shell.mutex);
    EXPECT_FALSE(shell.tray.back());
}

TEST_F(Link, UnreachableServerAnswersStillTryingThenAlreadyConnected)
{
    services->timings.first_result_wait = std::chrono::milliseconds(300);
    services->timings.down_alarm = std::chrono::seconds(0);
    json unreachable = details("till-5");
    unreachable["port"] = refused_port();
    EXPECT_EQ(connect(unreachable), failed_reply("Could not reach the order server yet; still trying"));
    EXPECT_EQ(connect(unreachable), already_connected);
    EXPECT_FALSE(link_connected());
    EXPECT_TRUE(eventually([&] {
        std::lock_guard g(harness.recorded.mutex);
        return !harness.recorded.telemetry.empty();
    }));
    std::lock_guard g(harness.recorded.mutex);
    EXPECT_EQ(harness.recorded.telemetry[0].kind, "mqtt-down-10min");
    EXPECT_TRUE(harness.recorded.telemetry[0].message.starts_with("Order connection down for over 10 minutes: "));
}

TEST_F(Link, ASecondConnectWhileTheFirstWaitsAnswersAtOnce)
{
    services->timings.first_result_wait = std::chrono::milliseconds(1500);
    json unreachable = details("till-8");
    unreachable["port"] = refused_port();
    for (int i = 0; i < 2; ++i)
        runtime::spawn(harness.runtime.executor(),
                       mqtt::connect_mqtt_task(services, page, std::get<mqtt::Details>(mqtt::read_details(unreachable))),
                       "connect");
    ASSERT_TRUE(eventually([&] { return connect_replies().size() == 2; }));
    remember_link();
    EXPECT_EQ(connect_replies()[0].second, already_connected);
    EXPECT_EQ(connect_replies()[1].second, failed_reply("Could not reach the order server yet; still trying"));
}

// A message over the incoming limit is dropped with a warning, and the connection stays: the
// messages right behind it arrive (a new connection would have lost them, the session being
// clean). One exactly at the limit is routed.
TEST_F(Link, AMessageOverTheIncomingLimitIsDroppedAndTheConnectionStays)
{
    ASSERT_EQ(connect(details("till-9", "orders")), connected_reply);
    const std::size_t limit = 4'194'304;
    const std::string topic = "orders";
    broker.publish(topic, "\"" + std::string(limit - topic.size() - 1, 'x') + "\"");
    broker.publish(topic, "\"" + std::string(limit - topic.size() - 2, 'x') + "\"");
    broker.publish(topic, R"({"small":true})");
    ASSERT_TRUE(eventually([&] { return events("subscribe-mqtt-message").size() == 2; }));
    EXPECT_EQ(events("subscribe-mqtt-message")[0]["data"]["data"].get<std::string>().size(), limit - topic.size() - 2);
    EXPECT_EQ(events("subscribe-mqtt-message")[1]["data"]["data"], (json{{"small", true}}));
    EXPECT_EQ(log.lines_ending("mqtt: message on orders of 4194305 bytes is over the size limit and was dropped").size(), 1u);
    // One connection throughout.
    EXPECT_EQ(broker.subscriptions("orders"), 1u);
    EXPECT_EQ(log.text().find("retrying in"), std::string::npos);
    EXPECT_TRUE(link_connected());
}

TEST_F(Link, HundredTopicsSubscribeWithoutAHang)
{
    json many = json::array();
    for (int i = 1; i < 100; ++i) many.push_back({{"topic", "t/" + std::to_string(i)}});
    // A refused filter is dropped on its own; the topics after it still follow.
    many.push_back({{"topic", "bad/#/filter"}});
    EXPECT_EQ(connect(details("till-6", "t/0", MqttBroker::password, many)), connected_reply);
    EXPECT_TRUE(eventually([&] {
        for (int i = 0; i < 100; ++i)
            if (broker.subscriptions("t/" + std::to_string(i)) != 1) return false;
        return true;
    }));

    // From the page too: more requests than the queue holds, one after another.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(subscribe("p/" + std::to_string(i)), std::nullopt);
    EXPECT_TRUE(eventually([&] { return broker.subscriptions("p/99") == 1; }));

    EXPECT_EQ(subscribe("a/#/b"), std::string(mqtt::request_not_sent));
    EXPECT_EQ(mqtt::mqtt_status_snapshot(harness.state.mqtt_link).topics.size(), 202u);
}

TEST_F(Link, AQueueNobodyDrainsHoldsUpNeitherSubscribeNorConnect)
{
    // A stored link whose loop has stopped draining its full queue.
    auto stuck = std::make_unique<mqtt::MqttLink>();
    stuck->key = "stuck";
    stuck->client = std::make_shared<mqtt::RequestQueue>();
    stuck->task = std::make_shared<mqtt::LoopTask>();
    for (std::size_t i = 0; i < mqtt::request_queue_capacity; ++i)
        ASSERT_TRUE(stuck->client->push({mqtt::Request::Kind::subscribe, "x"}, std::chrono::milliseconds(0)));
    auto stuck_client = stuck->client;
    harness.state.mqtt_link.link = std::move(stuck);

    EXPECT_EQ(subscribe("late"), std::string(mqtt::request_not_sent));
    EXPECT_EQ(mqtt::mqtt_status_snapshot(harness.state.mqtt_link).topics, std::vector<std::string>{"late"});
    EXPECT_EQ(connect(details("till-7")), connected_reply);
    EXPECT_TRUE(stuck_client->stop_requested());
}

TEST(TopicFilter, MqttRulesForWildcards)
{
    const std::pair<std::string, bool> cases[] = {
        {"a", true}, {"a/b/c", true}, {"#", true}, {"a/#", true}, {"+", true}, {"+/b/+", true}, {"/", true},
        {"", false}, {"a/#/b", false}, {"a#", false}, {"a/b+", false}, {"#/", false}, {std::string("a\0b", 3), false},
        {"\xff", false}, {std::string(65536, 'a'), false},
    };
    for (const auto& [filter, valid] : cases) {
        SCOPED_TRACE(filter.substr(0, 20));
        EXPECT_EQ(mqtt::valid_topic_filter(filter), valid);
    }
}
