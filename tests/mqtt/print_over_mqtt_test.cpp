// Print jobs and instructions that come through a real broker: the bytes a printer gets, a
// burst across a broker restart, and kept (retained) instructions.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "mqtt/link_fixture.hpp"
#include "print/print_job_handler.hpp"
#include "support/loopback_printer.hpp"

using nlohmann::json;
using namespace tabro;
using namespace tabro::test;

namespace {

json job(const std::string& id, std::uint16_t port, const std::string& line)
{
    return {{"printId", id},
            {"printerType", "network"},
            {"option", {{"host", "127.0.0.1"}, {"port", port}}},
            {"data", json::array({{{"type", "text"}, {"value", line}}, {{"type", "cut"}}})}};
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

using PrintOverMqtt = LinkFixture;

}  // namespace

TEST_F(PrintOverMqtt, AJobArrivesAtThePrinterAsThePageRoadWouldPrintIt)
{
    LoopbackPrinter from_mqtt, from_page;
    ASSERT_EQ(connect(details("till-p", "store/print")), ok_reply("connected"));
    broker.publish("store/print", job("mqtt-1", from_mqtt.port(), "Two coffees \xc3\xa9").dump());
    ASSERT_TRUE(from_mqtt.wait_for_jobs(1));

    auto answer = harness.run(print::handle_print_job(harness.services, std::get<print::PrintJob>(print::read_print_job(
                                                                            job("page-1", from_page.port(), "Two coffees \xc3\xa9")))));
    ASSERT_TRUE(answer.ok);
    ASSERT_TRUE(from_page.wait_for_jobs(1));
    EXPECT_EQ(from_mqtt.jobs(), from_page.jobs());
    EXPECT_NE(text_of(from_mqtt.jobs().at(0)).find("Two coffees"), std::string::npos);

    // The same print id again (a redelivered copy) is not printed twice; the next job is.
    broker.publish("store/print", job("mqtt-1", from_mqtt.port(), "Two coffees \xc3\xa9").dump());
    broker.publish("store/print", job("mqtt-2", from_mqtt.port(), "One tea").dump());
    ASSERT_TRUE(from_mqtt.wait_for_jobs(2));
    // The page hears of a message after its print task has started, so possibly after it printed.
    EXPECT_TRUE(eventually([&] { return events("subscribe-mqtt-message").size() == 3; }));
    EXPECT_EQ(from_mqtt.accepted(), 2u);
    EXPECT_NE(text_of(from_mqtt.jobs().at(1)).find("One tea"), std::string::npos);
}

TEST_F(PrintOverMqtt, ABurstAcrossABrokerRestartPrintsEveryDeliveredJobExactlyOnce)
{
    LoopbackPrinter printer;
    ASSERT_EQ(connect(details("till-b", "store/print")), ok_reply("connected"));
    auto publish_range = [&](int from, int to) {
        for (int i = from; i < to; ++i) broker.publish("store/print", job("job-" + std::to_string(i), printer.port(), "#job-" + std::to_string(i) + "#").dump());
    };
    publish_range(0, 50);
    // Stopped at once, with jobs still on their way or printing.
    broker.stop();
    broker.start();
    ASSERT_TRUE(eventually([&] { return link_connected() && broker.subscriptions("store/print") == 2; }));
    publish_range(50, 100);

    // Every job published after the reconnect prints.
    auto printed = [&] {
        std::map<std::string, int> count;
        for (const auto& bytes : printer.jobs()) {
            const std::string text = text_of(bytes);
            const auto start = text.find("#job-");
            if (start == std::string::npos) continue;
            ++count[text.substr(start + 1, text.find('#', start + 1) - start - 1)];
        }
        return count;
    };
    ASSERT_TRUE(eventually([&] {
        auto count = printed();
        for (int i = 50; i < 100; ++i)
            if (!count.count("job-" + std::to_string(i))) return false;
        return true;
    }, std::chrono::seconds(60)));

    // Every job the broker delivered, and only those, printed once.
    auto delivered = [&] {
        std::set<std::string> ids;
        for (auto& event : events("subscribe-mqtt-message")) ids.insert(event["data"]["data"]["printId"].get<std::string>());
        return ids;
    };
    auto same = [&] {
        std::set<std::string> ids;
        for (const auto& [id, times] : printed()) ids.insert(id);
        return ids == delivered();
    };
    EXPECT_TRUE(eventually(same)) << [&] {
        std::string diff = "printed but not heard of:";
        auto heard = delivered();
        auto count = printed();
        for (const auto& [id, times] : count)
            if (!heard.count(id)) diff += " " + id;
        diff += "; heard of but not printed:";
        for (const auto& id : heard)
            if (!count.count(id)) diff += " " + id;
        return diff;
    }();
    for (const auto& [id, times] : printed()) EXPECT_EQ(times, 1) << id;
}

TEST_F(PrintOverMqtt, AKeptInstructionIsToldToThePageButNotCarriedOut)
{
    broker.publish("systemnotification", R"({"restartApplication":true})", true);
    ASSERT_EQ(connect(details("till-r", "systemnotification")), ok_reply("connected"));
    ASSERT_TRUE(eventually([&] { return events("subscribe-mqtt-message").size() == 1; }));
    EXPECT_EQ(shell.restarts, 0);

    // A fresh subscription hands it over again, still without effect.
    EXPECT_EQ(subscribe("systemnotification"), std::nullopt);
    ASSERT_TRUE(eventually([&] { return events("subscribe-mqtt-message").size() == 2; }));
    EXPECT_EQ(shell.restarts, 0);

    // A live instruction is carried out.
    broker.publish("systemnotification", R"({"hardReload":true})");
    ASSERT_TRUE(eventually([&] {
        std::lock_guard g(shell.mutex);
        return shell.reloads == 1;
    }));
    EXPECT_EQ(shell.restarts, 0);
}
