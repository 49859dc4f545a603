#include "bridge/dispatcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "dispatch_fixture.hpp"
#include "support/loopback_printer.hpp"
#include "print/print_job.hpp"

namespace tabro::test {
namespace {

using nlohmann::json;

std::string bad_job_text(const json& arg)
{
    auto read = print::read_print_job(arg);
    EXPECT_TRUE(std::holds_alternative<std::string>(read));
    return "bad print job: " + std::get<std::string>(read);
}

bool contains(const std::vector<std::uint8_t>& bytes, std::string_view text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

json network_job(std::string id, std::uint16_t port, std::string line)
{
    return {{"printId", std::move(id)},
            {"printerType", "network"},
            {"option", {{"host", "127.0.0.1"}, {"port", port}}},
            {"data", json::array({{{"type", "text"}, {"value", std::move(line)}}})}};
}

using Dispatcher = DispatchFixture;

TEST_F(Dispatcher, EachChannelAnswersOnItsReplyChannelAndResolvesWithNull)
{
    spooler.printers = {{"Kitchen", true}, {"Bar", false}};
    const json printer_list = json::parse(R"([
        {"description":"","displayName":"Kitchen","isDefault":true,"kind":"system","name":"Kitchen","status":0},
        {"description":"","displayName":"Bar","isDefault":false,"kind":"system","name":"Bar","status":0}])");
    const std::string machine_id(64, 'a');
    struct Case {
        std::string channel;
        json arg;
        std::vector<PageReply> replies;
    };
    nlohmann::json not_connected = failed_reply("not connected");
    not_connected["data"] = "failed to subscribe";
    const Case cases[] = {
        {"machineuid", nullptr, {{"machineuid-reply", machine_id}}},
        {"machineuid", {{"anything", 1}}, {{"machineuid-reply", machine_id}}},
        {"printContent", nullptr, {{"printContentResponse", failed_reply(bad_job_text(nullptr))}}},
        {"printContent", "text", {{"printContentResponse", failed_reply(bad_job_text("text"))}}},
        {"printContent", {{"data", nullptr}}, {{"printContentResponse", failed_reply(bad_job_text({{"data", nullptr}}))}}},
        {"open-devtools", nullptr, {{"open-devtools-reply", ok_reply(true)}}},
        {"update-system", nullptr, {{"update-system-reply", ok_reply(true)}}},
        {"getPrinterList", nullptr, {{"getPrinterListResponse", printer_list}}},
        {"printPrinterInfoNetwork", nullptr,
         {{"printPrinterInfoNetworkReply", failed_reply("No network printers found yet. Scan first.")},
          {"printContentResponse", failed_reply("No network printers found yet. Scan first.")}}},
        // Not served (yet or at all): no reply.
        {"MachineUID", nullptr, {}},
        {"machineuid ", nullptr, {}},
        {"", nullptr, {}},
        // Before any "connect-mqtt" there is no link to subscribe on.
        {"subscribeMqtt", {{"topic", " orders "}}, {{"mqtt-subscribe-reply", not_connected}}},
        {"mqtt-subscribe", {{"topic", "orders"}}, {{"mqtt-subscribe-reply", not_connected}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel + " " + c.arg.dump());
        window->scripts.clear();
        EXPECT_EQ(send(c.channel, c.arg), std::nullopt);
        EXPECT_EQ(replies_of(*window), c.replies);
    }
    EXPECT_TRUE(app.exit_codes.empty());
    EXPECT_TRUE(spooler.jobs.empty());
}

TEST_F(Dispatcher, OrderLinkChannelsRefuseArgumentsTheyCannotActOn)
{
    const std::pair<std::string, nlohmann::json> refused[] = {
        {"mqtt-subscribe", nullptr}, {"mqtt-subscribe", {{"topic", "   "}}}, {"subscribeMqtt", {{"topic", 5}}},
        {"subscribeMqtt", "orders"},
    };
    for (const auto& [channel, arg] : refused) {
        SCOPED_TRACE(channel + " " + arg.dump());
        EXPECT_EQ(send(channel, arg), "topic missing");
    }
    EXPECT_EQ(send("connect-mqtt", {{"username", "u"}}), "bad MQTT details: missing field `settings`");
    EXPECT_EQ(send("connect-mqtt", nullptr), "bad MQTT details: invalid type: null, expected struct Details");
    EXPECT_TRUE(window->scripts.empty());
    EXPECT_FALSE(harness.state.mqtt_link.link);
}

TEST_F(Dispatcher, CloseWindowRepliesThenExitsTheWholeApplicationFromAPopup)
{
    app.create_window({.label = "popup-3", .url = trusted_address});
    auto popup = app.fake_window("popup-3");
    EXPECT_EQ(send("close-window", nullptr, popup), std::nullopt);
    EXPECT_EQ(replies_of(*popup), (std::vector<PageReply>{{"close-window-reply", ok_reply(true)}}));
    EXPECT_EQ(app.exit_codes, std::vector<int>{0});
    EXPECT_TRUE(window->scripts.empty());
}

TEST_F(Dispatcher, DevtoolsFollowTheCallingWindowAndAlwaysReply)
{
    app.create_window({.label = "popup-1", .url = trusted_address});
    send("open-devtools");
    send("open-devtools");
    send("open-devtools", nullptr, app.fake_window("popup-1"));
    EXPECT_EQ(toggled, (std::vector<std::string>{"main", "main", "popup-1"}));

    // A page whose window is gone still gets its reply; nothing is toggled.
    auto orphan = std::make_shared<FakeWindow>(framework::WindowOptions{.label = "popup-9", .url = trusted_address});
    send("open-devtools", nullptr, orphan);
    EXPECT_EQ(toggled.size(), 3u);
    EXPECT_EQ(replies_of(*orphan), (std::vector<PageReply>{{"open-devtools-reply", ok_reply(true)}}));
}

TEST_F(Dispatcher, UpdateSystemShowsTheInstalledVersion)
{
    send("update-system");
    ASSERT_EQ(harness.recorded.dialogs.size(), 1u);
    const auto& d = harness.recorded.dialogs[0];
    EXPECT_EQ(d.kind, "info");
    EXPECT_EQ(d.title, "Updates");
    EXPECT_EQ(d.text, "Tabro 3.1.1 is installed.");
    EXPECT_EQ(d.detail,
              "Automatic updates are not set up for this build yet. New versions are installed from the Tabro "
              "installer.");
}

TEST_F(Dispatcher, UntrustedOrUnreadableCallersAreRefusedWithNoEffectOnAnyChannel)
{
    LoopbackPrinter printer;
    harness.state.scanned_ips.lock()->push_back("127.0.0.1");
    spooler.printers = {{"Kitchen", true}};
    const std::pair<std::optional<std::string>, std::string> callers[] = {
        {"https://evil.example/pos", "not allowed"},
        {"http://shop.tabropos.example/pos", "not allowed"},
        {"https://shop.tabropos.example.evil.example/", "not allowed"},
        {"https://eviltabropos.example/", "not allowed"},
        {"not an address", "not allowed"},
        {std::nullopt, std::string(bridge::caller_address_unreadable)},
    };
    const std::string channels[] = {"machineuid",     "printContent",   "close-window",
                                    "open-devtools",  "update-system",  "getPrinterList",
                                    "getNetworkPrinter", "printPrinterInfoNetwork", "connect-mqtt",
                                    "mqtt-subscribe", "no-such-channel"};
    for (const auto& [address, refusal] : callers) {
        window->address = address;
        for (const auto& channel : channels) {
            SCOPED_TRACE(address.value_or("(unreadable)") + " " + channel);
            EXPECT_EQ(send(channel, network_job("x", printer.port(), "never")), refusal);
        }
    }
    EXPECT_TRUE(window->scripts.empty());
    EXPECT_TRUE(app.exit_codes.empty());
    EXPECT_TRUE(toggled.empty());
    EXPECT_TRUE(harness.recorded.dialogs.empty());
    EXPECT_EQ(printer.accepted(), 0u);
    EXPECT_EQ(*harness.state.scanned_ips.lock(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(harness.state.printed_job_ids.lock()->ids.empty());
}

TEST_F(Dispatcher, PrintContentDeliversTheReceiptAndRepliesWithTheHandlersAnswer)
{
    LoopbackPrinter printer;
    EXPECT_EQ(send("printContent", network_job("order-17", printer.port(), "Two coffees")), std::nullopt);
    ASSERT_TRUE(printer.wait_for_jobs(1));
    EXPECT_TRUE(contains(printer.jobs()[0], "Two coffees"));

    // The same print id again: not printed a second time.
    send("printContent", network_job("order-17", printer.port(), "Two coffees"));
    // A printer that refuses: the error reaches the page, the command still resolves.
    EXPECT_EQ(send("printContent", network_job("order-18", refused_port(), "Tea")), std::nullopt);

    auto replies = replies_of(*window);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], (PageReply{"printContentResponse", ok_reply("Print Success")}));
    EXPECT_EQ(replies[1], (PageReply{"printContentResponse", ok_reply("Already printed")}));
    EXPECT_EQ(replies[2].first, "printContentResponse");
    EXPECT_EQ(replies[2].second.value("success", true), false);
    EXPECT_NE(replies[2].second.value("error", ""), "");
    EXPECT_EQ(printer.accepted(), 1u);
}

TEST_F(Dispatcher, AFailedPrinterListingAnswersAnEmptyArray)
{
    class BrokenSpooler final : public platform::PrintSpooler {
    public:
        std::vector<platform::InstalledPrinter> installed_printers() override { throw std::runtime_error("down"); }
        std::optional<platform::SpoolFailure> print_raw(const std::string&, const std::string&,
                                                        std::span<const std::uint8_t>) override
        {
            return std::nullopt;
        }
    } broken;
    PrintHarness other{&broken};
    bridge::DispatcherServices with_broken{.app = app, .state = other.state, .print = other.services};
    EXPECT_EQ(other.run(bridge::dispatch_bridge_message(with_broken, window, "getPrinterList", nullptr)), std::nullopt);
    EXPECT_EQ(replies_of(*window), (std::vector<PageReply>{{"getPrinterListResponse", json::array()}}));
}

TEST_F(Dispatcher, AScanRemembersWhatItFoundAndAnEmptyScanForgetsIt)
{
    LoopbackPrinter printer;
    services.scan_options = {.route_probe_peer = "127.0.0.1:80", .port = printer.port()};
    send("getNetworkPrinter");
    EXPECT_EQ(*harness.state.scanned_ips.lock(), std::vector<std::string>{"127.0.0.1"});

    services.scan_options.port = refused_port();
    send("getNetworkPrinter");
    EXPECT_TRUE(harness.state.scanned_ips.lock()->empty());

    const json found = {{{"banner", ""}, {"ip", "127.0.0.1"}, {"port", printer.port()}, {"status", "open"}}};
    EXPECT_EQ(replies_of(*window), (std::vector<PageReply>{{"getNetworkPrinterResponse", found},
                                                          {"getNetworkPrinterResponse", json::array()}}));
}

// Information pages always go to port 9100, so the printers stand on loopback addresses of
// their own. Skipped when such an address cannot be bound here.
TEST_F(Dispatcher, InformationPagesReportEachFailingPrinterInAddressOrder)
{
    std::unique_ptr<LoopbackPrinter> printer;
    try {
        printer = std::make_unique<LoopbackPrinter>(LoopbackPrinter::Options{.ip = "127.77.13.2", .port = 9100});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "cannot listen on 127.77.13.2:9100: " << e.what();
    }
    struct Case {
        std::vector<std::string> ips;
        std::size_t failures;  // texts expected in the error
        bool ok;
    };
    const Case cases[] = {
        {{"127.77.13.2"}, 0, true},
        {{"127.77.13.3", "127.77.13.2"}, 1, false},
        {{"127.77.13.4", "127.77.13.3"}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ips.size());
        window->scripts.clear();
        *harness.state.scanned_ips.lock() = c.ips;
        EXPECT_EQ(send("printPrinterInfoNetwork"), std::nullopt);
        auto replies = replies_of(*window);
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].first, "printPrinterInfoNetworkReply");
        EXPECT_EQ(replies[1].first, "printContentResponse");
        EXPECT_EQ(replies[0].second, replies[1].second);
        if (c.ok) {
            EXPECT_EQ(replies[0].second, ok_reply("Success"));
            continue;
        }
        const std::string error = replies[0].second.value("error", "");
        EXPECT_EQ(replies[0].second.value("success", true), false);
        // Each failing address is named once, in list order, the texts joined by "; ".
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.failures; ++i) {
            auto found = error.find(c.ips[i], at);
            ASSERT_NE(found, std::string::npos) << error;
            at = found + c.ips[i].size();
        }
        EXPECT_EQ(std::count(error.begin(), error.end(), ';'), static_cast<long>(c.failures - 1)) << error;
    }
    ASSERT_TRUE(printer->wait_for_jobs(2));
    for (const auto& job : printer->jobs()) {
        EXPECT_TRUE(contains(job, "Printer IP : 127.77.13.2"));
        EXPECT_TRUE(contains(job, "Printer PORT : 9100"));
    }
}

}  // namespace
}  // namespace tabro::test
