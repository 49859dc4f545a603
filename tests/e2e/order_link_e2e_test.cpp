// The real program's order link: the POS page, served over https from the POS domain on
// loopback, sends "connect-mqtt" through the bridge to a private broker; a print job published
// to its topic prints at a loopback printer, and the page hears the replies and events. A
// hostile message before the job neither ends the program nor costs the job.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "e2e/fake_pos_server.hpp"
#include "e2e/program_run.hpp"
#include "escpos/render.hpp"
#include "support/loopback_printer.hpp"
#include "support/mqtt_broker.hpp"
#include "support/temp_folder.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(OrderLinkE2e, APrintJobPublishedToThePagesTopicPrintsAndThePageHearsIt)
{
    const std::string printer_ip = "127.0.1." + std::to_string(2 + ::getpid() % 250);
    LoopbackPrinter printer{{.ip = printer_ip}};
    MqttBroker broker;
    IsolatedHome home;
    FakePosServer pos;

    write_file(pos.folder() / "mqtt.json",
               json{{"host", "mqtt://ignored.example:1/ws"},
                    {"hostAddress", " 127.0.0.1 "},
                    {"port", std::to_string(broker.port())},
                    {"settings", {{"clientId", "e2e-till"}, {"username", MqttBroker::user}, {"password", MqttBroker::password}}},
                    {"topic", "e2e/print"},
                    {"subscribe", {{{"topic", "e2e/customer-order-placed"}}}}}
                   .dump());
    ASSERT_TRUE(pos.start("mqtt_page.html"));
    Child program(program_command({}, pos.bindings()), home.environment(), pos.folder(), "program");

    const auto connected = pos.wait_for_report("connected", 90s);
    ASSERT_TRUE(connected.has_value()) << program.output() << pos.output();
    ASSERT_FALSE(connected->contains("failure")) << connected->dump();
    EXPECT_EQ((*connected)["connectReply"], (json{{"data", "connected"}, {"success", true}}));
    EXPECT_EQ((*connected)["subscribeReply"], (json{{"data", "subscribed"}, {"success", true}}));
    EXPECT_EQ((*connected)["connection"]["state"], "connected");
    EXPECT_TRUE(home.wait_for_log("mqtt: connected to 127.0.0.1", 1, 10s));

    const json data = json::parse(R"([{"type": "text", "value": "Table 9 – Café"}, {"type": "cut", "value": null}])");
    const json job = {{"printId", "e2e-mqtt-1"},
                      {"printerType", "network"},
                      {"option", {{"host", printer_ip}, {"port", printer.port()}, {"settings", {{"width", 32}}}}},
                      {"data", data}};
    // The page's own subscription is in place before anything is published to it.
    for (int i = 0; i < 1000 && broker.subscriptions("e2e/extra") == 0; ++i) std::this_thread::sleep_for(10ms);
    // Right before the job: a message nested 400,000 deep and one over the 4 MiB packet limit.
    // Neither is routed, and neither costs the job behind it.
    broker.publish("e2e/print", std::string(400'000, '[') + std::string(400'000, ']'));
    broker.publish("e2e/print", "\"" + std::string(5 * 1024 * 1024, 'x') + "\"");
    broker.publish("e2e/print", job.dump());
    broker.publish("e2e/customer-order-placed", R"({"heading":"Order 12","subheading":"2 items"})");
    broker.publish("e2e/extra", R"({"last":true})");

    const auto heard = pos.wait_for_report("events", 60s);
    ASSERT_TRUE(heard.has_value()) << program.output() << pos.output();
    const std::vector<json> commands(data.begin(), data.end());
    ASSERT_TRUE(printer.wait_for_jobs(1, 20s));
    EXPECT_EQ(printer.jobs().at(0), escpos::render_escpos(commands, 32u));

    std::vector<std::pair<std::string, std::string>> seen;  // channel, topic
    for (const auto& event : (*heard)["events"]) {
        const json& payload = event["payload"];
        if (event["channel"] == "systemlogs" || event["channel"].get<std::string>().ends_with("-reply")) continue;
        seen.emplace_back(event["channel"], payload["data"]["topic"]);
        EXPECT_EQ(payload["success"], true);
        EXPECT_EQ(payload["data"]["success"], true);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"subscribe-mqtt-message", "e2e/print"},
                        {"mqtt-message", "e2e/customer-order-placed"},
                        {"subscribe-mqtt-message", "e2e/customer-order-placed"},
                        {"subscribe-mqtt-message", "e2e/extra"}}));
    EXPECT_EQ(printer.accepted(), 1u);
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(home.wait_for_log("mqtt: message on e2e/print of 5242891 bytes is over the size limit and was dropped", 1, 10s));
    const auto lines = home.log_lines();  // one connection throughout
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.ends_with("mqtt: connected to 127.0.0.1"); }), 1);
    for (const auto& line : home.log_lines()) EXPECT_EQ(line.find(MqttBroker::password), std::string::npos) << line;
    EXPECT_EQ(program.output().find(MqttBroker::password), std::string::npos);
}

}  // namespace
}  // namespace tabro::test
