/*
 * Checks TelemetryEvents, which lets at most one event per kind through in any 600 s. record sends
 * a warning through the given CrashClient tagged with the kind and an optional extra tag, or drops
 * it while the kind's window is open. The clock is a lambda reading the fixture's `now`, so tests
 * move time by assigning to it. sent() closes the client and returns the events the server
 * received. The last test goes through the process-wide record_telemetry_event and the bound
 * client.
 */
#include "telemetry/telemetry_events.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "telemetry/crash_fixture.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

class TelemetryEventsTest : public testing::Test {
protected:
    NoProxy no_proxy;
    CaptureServer server;
    // The scope tag "os" lets tests check that per-event tags are added next to it.
    std::shared_ptr<telemetry::CrashClient> client = [this] {
        auto c = std::make_shared<telemetry::CrashClient>(scrubbing_options(crash_dsn(server.origin())));
        c->set_tag("os", "linux");
        return c;
    }();
    Clock::time_point now = Clock::now();
    // The clock is read on each record, so assigning `now` between calls is how tests let time
    // pass.
    telemetry::TelemetryEvents events{[this] { return now; }};

    void record(const std::string& kind, const std::string& message, telemetry::ExtraTag tag = std::nullopt)
    {
        events.record(client.get(), kind, message, tag);
    }
    // The messages that reached the service, once the client has sent everything.
    std::vector<json> sent()
    {
        // Closing first makes sure every queued event has been uploaded before the server is read.
        EXPECT_TRUE(client->close(30s));
        return events_of(server);
    }
};

TEST_F(TelemetryEventsTest, OneEventPerKindInAnySixHundredSeconds)
{
    const auto start = now;
    // Trace: t0 is sent; t599 is 599 s after t0 and dropped; t600 is exactly 600 s after t0 and
    // sent, which restarts the window; the other kind has its own window.
    record("print-failed", "t0");
    now = start + 599s;
    record("print-failed", "t599 dropped");
    now = start + 600s;
    record("print-failed", "t600");
    record("mqtt-down-10min", "t600 other kind");
    // A stream every 100 s from t600: through again only at t1200, counted from t600.
    for (int s = 700; s <= 1200; s += 100) {
        now = start + std::chrono::seconds(s);
        record("print-failed", "t" + std::to_string(s));
    }
    // A clock reading before the stored time counts as no time passed.
    now = start + 1100s;
    // Going back to t1100 after t1200 counts as zero elapsed, so it is dropped instead of wrapping
    // around.
    record("print-failed", "t1100 after t1200");

    std::vector<std::string> messages;
    for (const auto& e : sent()) messages.push_back(e["message"]["formatted"]);
    // Sorting makes the check independent of upload order.
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"t0", "t1200", "t600", "t600 other kind"}));
}

TEST_F(TelemetryEventsTest, OfCallsRacingForOneKindExactlyOneGoesOut)
{
    std::vector<std::thread> callers;
    // Eight threads record the same kind at the same clock reading; exactly one of them may open
    // the window and send.
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([this, i] {
            record("print-failed", "racer " + std::to_string(i), std::pair{"printer_type", std::to_string(i)});
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(TelemetryEventsTest, KindAndExtraTagGoWithTheirOwnEventOnly)
{
    // The extra tag and the kind go only on this event, and the message is still scrubbed.
    record("print-failed", "Print failed (network): refused tabroAuthKey=k9", std::pair{"printer_type", "network"});
    record("mqtt-login-refused", "Order connection login was refused");
    const auto out = sent();
    ASSERT_EQ(out.size(), 2u);
    for (const auto& e : out) {
        EXPECT_EQ(e["level"], "warning");
        if (e["tags"]["kind"] == "print-failed") {
            EXPECT_EQ(e["tags"], (json{{"kind", "print-failed"}, {"os", "linux"}, {"printer_type", "network"}}));
            EXPECT_EQ(e["message"]["formatted"], "Print failed (network): refused tabroAuthKey=[Filtered]");
        } else {
            EXPECT_EQ(e["tags"], (json{{"kind", "mqtt-login-refused"}, {"os", "linux"}}));
        }
    }
}

TEST_F(TelemetryEventsTest, WithoutAClientNothingIsSentAndNoWindowStarts)
{
    // Without a client the event is dropped and no window starts, so the same kind one second
    // later is still sent.
    events.record(nullptr, "mqtt-login-refused", "no client yet", std::nullopt);
    now += 1s;
    record("mqtt-login-refused", "client present");
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["message"]["formatted"], "client present");
}

TEST_F(TelemetryEventsTest, AClosedClientSendsNothingButTheKindCountsAsSent)
{
    ASSERT_TRUE(client->close());
    // The window starts even though the closed client sends nothing.
    record("print-failed", "while closed");
    // Opening a new client does not reopen the window of that kind.
    auto later = std::make_shared<telemetry::CrashClient>(scrubbing_options(crash_dsn(server.origin())));
    now += 10s;
    // Only 10 s later the kind is still inside its window, so the new client also sends nothing.
    events.record(later.get(), "print-failed", "ten seconds later", std::nullopt);
    ASSERT_TRUE(later->close());
    EXPECT_TRUE(server.requests().empty());
}

TEST(TelemetryEventsProcessWide, GoThroughTheBoundClientWithOneWindowPerKind)
{
    NoProxy no_proxy;
    CaptureServer server;
    // The window map lives as long as the process: a kind of this run's own keeps a repeated
    // run of this test apart from the last one.
    static int run = 0;
    // Each run gets a fresh kind, because windows opened by earlier runs persist for the whole
    // process.
    const std::string kind = "mqtt-down-10min#" + std::to_string(run++);
    telemetry::bind_crash_client(nullptr);
    // Nothing is bound yet, so this call sends nothing and leaves the window closed for the call
    // after binding.
    telemetry::record_telemetry_event(kind, "before any client", std::nullopt);
    auto client = std::make_shared<telemetry::CrashClient>(scrubbing_options(crash_dsn(server.origin())));
    telemetry::bind_crash_client(client);
    // The breadcrumb goes to the bound client and appears on the event that follows.
    telemetry::add_breadcrumb("mqtt", "link down");
    telemetry::record_telemetry_event(kind, "Order connection down for over 10 minutes: x", std::nullopt);
    // Recorded at once within the same window, so it is dropped.
    telemetry::record_telemetry_event(kind, "again at once", std::nullopt);
    // Unbinding before close keeps process-wide calls from reaching a closed client.
    telemetry::bind_crash_client(nullptr);
    ASSERT_TRUE(client->close());
    const auto out = events_of(server);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["message"]["formatted"], "Order connection down for over 10 minutes: x");
    EXPECT_EQ(out[0]["breadcrumbs"]["values"][0]["message"], "link down");
}

}  // namespace
}  // namespace tabro::test
