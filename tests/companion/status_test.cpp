/*
 * Tests build_companion_status, which answers a calling page with either a JSON status or a
 * refusal string. It also tests the rfc3339_local time format and the tb_status command that
 * serves the status through the application. The fixture builds StatusServices from pieces each
 * test can change: the shared AppState, a blocking pool, a printer listing that counts its calls,
 * a settable clock and a settable host name. build runs the coroutine on the fixture's runtime and
 * waits on a promise for the result. status() also requires the JSON alternative, so each test can
 * steer one input and read one section.
 */
#include "companion/status.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <future>

#include "lib/print_wiring.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_app.hpp"
#include "support/fake_page.hpp"
#include "support/scoped_env.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono;
using nlohmann::json;

system_clock::time_point at(int y, unsigned m, unsigned d, int h = 12)
{
    return sys_days(year{y} / month{m} / day{d}) + hours{h};
}

class CompanionStatus : public ::testing::Test {
protected:
    // With TZ set to UTC, clock values and record times print with a "+00:00" offset.
    CompanionStatus()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Stops the runtime's threads in the destructor body, before the state and services they use
    // are destroyed.
    ~CompanionStatus() override { runtime.stop(); }

    companion::StatusResult build(const framework::Page& caller)
    {
        std::promise<companion::StatusResult> promise;
        auto future = promise.get_future();
        boost::asio::co_spawn(runtime.executor(), companion::build_companion_status(services, caller),
                              [&promise](std::exception_ptr e, companion::StatusResult r) {
                                  if (e)
                                      promise.set_exception(e);
                                  else
                                      promise.set_value(std::move(r));
                              });
        // A status that never completes throws instead of hanging the suite.
        if (future.wait_for(seconds(30)) != std::future_status::ready) throw std::runtime_error("no status");
        return future.get();
    }

    json status()
    {
        auto result = build(page);
        // A string alternative means a refusal. It fails the test, and an empty json is returned
        // so the caller's checks still run.
        EXPECT_TRUE(std::holds_alternative<json>(result));
        return std::holds_alternative<json>(result) ? std::get<json>(result) : json();
    }

    // Writes a printer record straight into the shared companion state under key, stamped 09:05:09
    // on 31 January plus fraction. This lets lastAt be checked down to sub-second digits.
    void record(std::string key, std::string label, std::string kind, bool ok, std::string error = "",
                nanoseconds fraction = {})
    {
        (*state.companion.printers.lock())[key] = {std::move(label), std::move(error), std::move(kind),
                                                   at(2026, 1, 31, 9) + minutes(5) + seconds(9) + fraction, ok};
    }

    runtime::Runtime runtime{2, 2};
    state::AppState state{config::Settings{}, std::string(64, 'a'), nullptr};
    FakePage page{"main", "https://shop.tabropos.example/pos"};
    std::vector<print::SystemPrinter> installed;
    // Counts calls to list_system_printers, so a test can show that a refusal comes before any
    // listing.
    std::atomic<int> listings{0};
    system_clock::time_point now = at(2026, 1, 31);
    std::optional<std::string> host = "till-pc";
    // Unsets COMPUTERNAME for the fixture's lifetime, so the device name falls back to host,
    // "till-pc", unless a test sets it.
    ScopedEnv computer_name{"COMPUTERNAME", std::nullopt};
    companion::StatusServices services{
        .state = state,
        .blocking = runtime.blocking_pool(),
        .version = "3.1.1",
        .list_system_printers =
            [this] {
                ++listings;
                return installed;
            },
        .clock = [this] { return now; },
        .host_name = [this] { return host; },
    };
};

// Default settings, no link, no records and no installed printers give stopped, all features on,
// zero counts and the host name as device.
TEST_F(CompanionStatus, AFreshProgramReportsItsWholeStateExactly)
{
    EXPECT_EQ(status(), json::parse(R"({
        "app": {"device": "till-pc", "platform": "desktop", "version": "3.1.1"},
        "connection": {"detail": "Starts when you sign in to the POS", "lastMessageAt": null, "state": "stopped"},
        "features": [
          {"actionLabel": "Turn on", "description": "Tabro opens in the tray when the computer starts, so orders print before anyone opens it.",
           "id": "autostart", "label": "Start with the computer", "state": "on"},
          {"actionLabel": "Turn on", "description": "Closing the window keeps Tabro running in the tray.",
           "id": "keep-in-tray", "label": "Keep printing when the window is closed", "state": "on"},
          {"actionLabel": "Turn on", "description": "A small window opens on top when a customer places an order.",
           "id": "order-popups", "label": "Order window for new online orders", "state": "on"}],
        "printers": [],
        "today": {"failed": 0, "orders": 0, "printed": 0}})"));
}

TEST_F(CompanionStatus, AnUntrustedCallerIsRefusedBeforeThePrintersAreListed)
{
    // A different host, plain http on the expected host, and an unreadable address are each
    // refused.
    for (std::optional<std::string> address : {std::optional<std::string>("https://evil.example/"),
                                               std::optional<std::string>("http://shop.tabropos.example/"),
                                               std::optional<std::string>()}) {
        FakePage stranger("main", address);
        auto result = build(stranger);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), "not allowed");
    }
    EXPECT_EQ(listings, 0);
    // An empty day shows that the daily counters were not rolled either, so a refused call changes
    // no state.
    EXPECT_TRUE(state.companion.today.lock()->day.empty());
}

TEST_F(CompanionStatus, ConnectionStateFollowsTheLink)
{
    auto connection = [this] { return status().at("connection"); };
    EXPECT_EQ(connection().at("state"), "stopped");

    // A link that exists but is not yet connected reads as connecting.
    state.mqtt_link.link = std::make_unique<mqtt::MqttLink>();
    EXPECT_EQ(connection(), json::parse(R"({"detail": "Reconnecting to the order server", "lastMessageAt": null,
                                            "state": "connecting"})"));

    *state.mqtt_link.link->connected->lock() = true;
    EXPECT_EQ(connection(), json::parse(R"({"detail": "Receiving orders and print jobs", "lastMessageAt": null,
                                            "state": "connected"})"));

    // A connect under way holds the link's lock: never waited for, read as connecting.
    {
        // The status only tries the link's lock and never waits on it. While the lock is held
        // elsewhere it reports connecting, even after the link itself is gone.
        auto held = state.mqtt_link.lock.try_lock();
        ASSERT_TRUE(held);
        EXPECT_EQ(connection().at("state"), "connecting");
        state.mqtt_link.link.reset();
        EXPECT_EQ(connection().at("state"), "connecting");
    }
    EXPECT_EQ(connection().at("state"), "stopped");

    *state.last_message_at.lock() = at(2026, 1, 31, 8) + milliseconds(250);
    // lastMessageAt uses rfc3339_local, so the 250 ms show as ".250".
    EXPECT_EQ(connection().at("lastMessageAt"), "2026-01-31T08:00:00.250+00:00");
}

TEST_F(CompanionStatus, SystemPrintersComeFirstInListOrderThenOtherRecordsByLabelBytes)
{
    installed = {{.name = "Kitchen", .display_name = "Kitchen", .is_default = true},
                 {.name = "Bar", .display_name = "Bar"}};
    record("sys:kitchen", "KITCHEN", "system", false, "paper out");
    record("net:127.0.0.2:9100", "127.0.0.2:9100", "network", true);
    record("net:127.0.0.12:9100", "127.0.0.12:9100", "network", false, "refused", milliseconds(250));
    record("sys:", "Default printer", "system", true, "", microseconds(1));
    record("sys:removed", "Removed", "system", true, "", nanoseconds(120));

    const json expected = json::parse(R"([
      {"detail": "paper out", "isDefault": true, "kind": "system", "lastAt": "2026-01-31T09:05:09+00:00",
       "lastResult": "failed", "name": "Kitchen"},
      {"detail": null, "isDefault": false, "kind": "system", "lastAt": null, "lastResult": null, "name": "Bar"},
      {"detail": "refused", "isDefault": false, "kind": "network", "lastAt": "2026-01-31T09:05:09.250+00:00",
       "lastResult": "failed", "name": "127.0.0.12:9100"},
      {"detail": null, "isDefault": false, "kind": "network", "lastAt": "2026-01-31T09:05:09+00:00",
       "lastResult": "ok", "name": "127.0.0.2:9100"},
      {"detail": null, "isDefault": false, "kind": "system", "lastAt": "2026-01-31T09:05:09.000001+00:00",
       "lastResult": "ok", "name": "Default printer"},
      {"detail": null, "isDefault": false, "kind": "system", "lastAt": "2026-01-31T09:05:09.000000120+00:00",
       "lastResult": "ok", "name": "Removed"}])");
    EXPECT_EQ(status().at("printers"), expected);
    EXPECT_EQ(status().at("printers"), expected);  // read, never changed
    // Six entries were shown from five records: listing Bar added no record.
    EXPECT_EQ(state.companion.printers.lock()->size(), 5u);

    // Without the system's list, its printers' records stand among the others by label.
    installed.clear();
    // With no installed list, "KITCHEN" sorts by its own label between "Default printer" and
    // "Removed" ('D' < 'K' < 'R'), and it is no longer default.
    auto names = status().at("printers");
    std::vector<std::string> order;
    for (const auto& item : names) order.push_back(item.at("name"));
    EXPECT_EQ(order, (std::vector<std::string>{"127.0.0.12:9100", "127.0.0.2:9100", "Default printer", "KITCHEN",
                                               "Removed"}));
    EXPECT_EQ(names[3].at("isDefault"), false);
    EXPECT_EQ(names[3].at("kind"), "system");
}

TEST_F(CompanionStatus, AFailedPrinterListingShowsNoSystemPrinters)
{
    // A listing that throws is treated as no installed printers; it does not fail the status.
    services.list_system_printers = []() -> std::vector<print::SystemPrinter> { throw std::runtime_error("down"); };
    record("sys:kitchen", "Kitchen", "system", true);
    auto printers = status().at("printers");
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].at("name"), "Kitchen");
    EXPECT_EQ(printers[0].at("isDefault"), false);
}

TEST_F(CompanionStatus, TodaysCountsStartAgainOnTheFirstStatusOfANewDay)
{
    *state.companion.today.lock() = {.day = "2026-01-31", .orders = 5, .printed = 4, .failed = 3};
    EXPECT_EQ(status().at("today"), json::parse(R"({"failed": 3, "orders": 5, "printed": 4})"));
    EXPECT_EQ(state.companion.today.lock()->orders, 5u);  // reading changes nothing

    // 00:00:01 on 1 February is a new local day under UTC, so this status rolls the counts to zero
    // and stores the new day.
    now = at(2026, 2, 1, 0) + seconds(1);
    EXPECT_EQ(status().at("today"), json::parse(R"({"failed": 0, "orders": 0, "printed": 0})"));
    EXPECT_EQ(state.companion.today.lock()->day, "2026-02-01");
}

TEST_F(CompanionStatus, DeviceNameIsTheComputerNameElseTheHostName)
{
    struct Case {
        std::optional<std::string> computer_name;
        std::optional<std::string> host_name;
        json device;
    };
    // The computer name is used as it is, spaces included, when it has a non-blank character and
    // valid UTF-8. If it is empty, holds only whitespace (including U+3000), or contains the
    // invalid byte 0xFF, the host name is used. A blank or missing host name then gives null.
    const Case cases[] = {
        {"  Till 1  ", "till-pc", "  Till 1  "},
        {"Caf\u00e9", std::nullopt, "Caf\u00e9"},
        {" \t\u3000", "till-pc", "till-pc"},
        {"", "till-pc", "till-pc"},
        {"bad \xff name", "till-pc", "till-pc"},
        {std::nullopt, "till-pc", "till-pc"},
        {std::nullopt, "  ", nullptr},
        {std::nullopt, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.computer_name.value_or("(unset)") + " / " + c.host_name.value_or("(none)"));
        ScopedEnv name("COMPUTERNAME", c.computer_name);
        host = c.host_name;
        EXPECT_EQ(status().at("app").at("device"), c.device);
    }
}

TEST_F(CompanionStatus, EachFeatureFollowsItsOwnSetting)
{
    using Flag = bool config::Settings::*;
    const std::pair<Flag, const char*> switches[] = {{&config::Settings::autostart, "autostart"},
                                                     {&config::Settings::keep_in_tray, "keep-in-tray"},
                                                     {&config::Settings::order_popups, "order-popups"}};
    for (const auto& [flag, id] : switches) {
        SCOPED_TRACE(id);
        config::Settings settings;
        // Only this flag is off, so only its feature may read "off" and the other two must stay
        // "on".
        settings.*flag = false;
        *state.settings.lock() = settings;
        for (const auto& feature : status().at("features"))
            EXPECT_EQ(feature.at("state"), feature.at("id") == id ? "off" : "on");
    }
}

TEST(Rfc3339Local, FractionOnlyWhenPresentInTheFewestDigitsAndTheOffsetWithAColon)
{
    // POSIX TZ offsets have the opposite sign: "XST-05:30" is UTC+5:30, so 03:00 UTC prints as
    // 08:30 with "+05:30".
    ScopedEnv tz("TZ", "XST-05:30");
    ::tzset();
    const auto base = sys_days(year{2026} / 1 / 31) + hours{3};
    // The fraction is left out when it is zero and otherwise uses the fewest of 3, 6 or 9 digits
    // that hold it. 1500 ns needs 9 digits, ".000001500", because 6 digits would drop the 500 ns.
    const std::pair<system_clock::time_point, const char*> cases[] = {
        {base, "2026-01-31T08:30:00+05:30"},
        {base + milliseconds(120), "2026-01-31T08:30:00.120+05:30"},
        {base + microseconds(250), "2026-01-31T08:30:00.000250+05:30"},
        {base + nanoseconds(1500), "2026-01-31T08:30:00.000001500+05:30"},
        {base + nanoseconds(999'999'999), "2026-01-31T08:30:00.999999999+05:30"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(companion::rfc3339_local(time), text);

    ScopedEnv west("TZ", "XST+03:00");
    ::tzset();
    // "XST+03:00" is UTC-3, so 03:00 UTC is midnight local with "-03:00".
    EXPECT_EQ(companion::rfc3339_local(base), "2026-01-31T00:00:00-03:00");
}

// tb_status goes through the application's managed state. An unconnected link reads as connecting,
// and the spooler's "Front" printer appears as default. A page at another host gets "not allowed"
// in the call's reply.
TEST(TbStatus, AnswersTheCallThroughTheApplicationsState)
{
    FakeApp app;
    runtime::Runtime runtime(2, 2);
    auto state = std::make_shared<state::AppState>(config::Settings{}, std::string(64, 'a'), nullptr);
    state->mqtt_link.link = std::make_unique<mqtt::MqttLink>();
    class NoPrinters final : public platform::PrintSpooler {
    public:
        std::vector<platform::InstalledPrinter> installed_printers() override { return {{"Front", true}}; }
        std::optional<platform::SpoolFailure> print_raw(const std::string&, const std::string&,
                                                        std::span<const std::uint8_t>) override
        {
            return std::nullopt;
        }
    };
    app.manage(state);
    // The runtime lives on this stack frame, so it is handed over with a deleter that does
    // nothing.
    app.manage(std::shared_ptr<runtime::Runtime>(&runtime, [](auto*) {}));
    app.manage<platform::PrintSpooler>(std::make_shared<NoPrinters>());
    app.manage(lib::make_print_services(app));
    app.create_window({.label = "main", .url = "https://shop.tabropos.example/"});

    auto ask = [&](std::string address) {
        app.fake_window("main")->address = address;
        auto answer = std::make_shared<std::promise<framework::Reply>>();
        auto future = answer->get_future();
        framework::Invocation call("tb_status", json::object(), app.get_window("main"),
                                   [answer](framework::Reply r) { answer->set_value(std::move(r)); });
        runtime::spawn(runtime.executor(), companion::tb_status(app, std::move(call)), "tb_status");
        EXPECT_EQ(future.wait_for(seconds(30)), std::future_status::ready);
        return future.get();
    };
    auto reply = ask("https://shop.tabropos.example/");
    ASSERT_TRUE(reply.ok) << reply.payload;
    auto status = json::parse(reply.payload);
    EXPECT_EQ(status.at("app").at("version"), "3.1.1");
    EXPECT_EQ(status.at("connection").at("state"), "connecting");
    EXPECT_EQ(status.at("printers").at(0).at("name"), "Front");
    EXPECT_EQ(status.at("printers").at(0).at("isDefault"), true);

    reply = ask("https://elsewhere.example/");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.payload, "not allowed");
    // Stops the runtime's threads before the locals they use go out of scope.
    runtime.stop();
}

}  // namespace
}  // namespace tabro::test
