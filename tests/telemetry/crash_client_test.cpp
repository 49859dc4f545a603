/*
 * Checks the crash-report client end to end: each test points a CrashClient at a CaptureServer on
 * loopback, captures messages, breadcrumbs or crashes, closes the client and then parses the
 * envelopes the server received. close() is what waits for queued uploads, so every test closes
 * before it reads server.requests(). The fixture blanks the proxy variables, so uploads go
 * straight to the loopback server unless a test sets one itself. The later tests cover
 * lib::CrashReporting: an exception escaping a runtime task, and a fatal error in a child process
 * that must still deliver its event and then exit with code 101.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "lib/crash_reporting.hpp"
#include "runtime/fatal.hpp"
#include "runtime/runtime.hpp"
#include "telemetry/crash_fixture.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using telemetry::CrashClient;
using telemetry::Level;

// Three dot-separated groups; after "Bearer " in a captured message it must arrive as "[jwt]".
const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.abcdefghijklmnopqrstuvwxyz";

// NoProxy clears HTTP_PROXY and HTTPS_PROXY in both letter cases for the lifetime of each test,
// and restores them afterwards.
class CrashClientTest : public testing::Test {
protected:
    NoProxy no_proxy;
    CaptureServer server;
};

TEST_F(CrashClientTest, AMessageEventCarriesScopeContextsAndBreadcrumbsScrubbed)
{
    // scrubbing_options sets the release, environment and both scrub hooks; this test then
    // replaces before_send.
    auto options = scrubbing_options(crash_dsn(server.origin()));
    // Stands for a request the event might carry: the hook must drop its query and cookies.
    options.before_send = [](json e) -> std::optional<json> {
        // The request is added before scrub_event runs, so the expected request object at the end
        // shows which of its fields the scrubber drops and which it keeps.
        e["request"] = {{"url", "https://pos.example/x"}, {"query_string", "tabroAuthKey=k"}, {"cookies", "sid=1"}};
        return telemetry::scrub_event(std::move(e));
    };
    CrashClient client(options);
    client.set_tag("os", "linux");
    // A 64-character id is expected back unchanged, because the user object is not scrubbed.
    client.set_user_id(std::string(64, 'b'));
    client.set_tag("pos", "custom");
    client.add_breadcrumb("mqtt", "connect to broker?tabroAuthKey=secret1 ok");
    // The per-capture tag "kind" is merged with the scope tags "os" and "pos", and the token after
    // "Bearer " is masked by the before_send hook.
    client.capture_message("upload failed: Bearer " + token, Level::warning, {{"kind", "print-failed"}});
    // close() returns true only once the queued event has been uploaded within its time limit.
    ASSERT_TRUE(client.close());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    // The path comes from the project "42" that crash_dsn puts at the end of the address.
    EXPECT_EQ(r.target, "/api/42/envelope/");
    // The key travels in the auth header, taken from the user part of the DSN.
    EXPECT_NE(r.headers.at("x-sentry-auth").find("sentry_key=" + crash_key), std::string::npos);
    EXPECT_EQ(r.headers.count("cookie"), 0u);

    // envelope_event parses only the third line of the body, which holds the event payload.
    const json event = envelope_event(r.body);
    EXPECT_EQ(event["release"], "tabro-desktop@3.1.1");
    EXPECT_EQ(event["environment"], "production");
    EXPECT_EQ(event["level"], "warning");
    EXPECT_EQ(event["user"], (json{{"id", std::string(64, 'b')}}));
    EXPECT_EQ(event["tags"], (json{{"kind", "print-failed"}, {"os", "linux"}, {"pos", "custom"}}));
    EXPECT_EQ(event["message"]["formatted"], "upload failed: Bearer [jwt]");
    EXPECT_EQ(event["request"], (json{{"url", "https://pos.example/x"}}));
    // The os and device contexts are filled in by the client itself, not by the test.
    EXPECT_EQ(event["contexts"]["os"]["name"], "Linux");
    EXPECT_TRUE(event["contexts"]["device"].contains("arch"));
    ASSERT_EQ(event["breadcrumbs"]["values"].size(), 1u);
    // The breadcrumb went through before_breadcrumb: the marker's value, up to the following
    // space, became "[Filtered]".
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "connect to broker?tabroAuthKey=[Filtered] ok");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["category"], "mqtt");
}

// 105 breadcrumbs go in and only the newest 100 are kept, so crumbs 0 to 4 are dropped and the
// list runs from "crumb 5" to "crumb 104".
TEST_F(CrashClientTest, KeepsTheLastHundredBreadcrumbs)
{
    CrashClient client(scrubbing_options(crash_dsn(server.origin())));
    for (int i = 0; i < 105; ++i) client.add_breadcrumb("c", "crumb " + std::to_string(i));
    client.capture_message("m", Level::info);
    ASSERT_TRUE(client.close());
    const auto events = events_of(server);
    ASSERT_EQ(events.size(), 1u);
    const auto& crumbs = events[0]["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 100u);
    EXPECT_EQ(crumbs.front()["message"], "crumb 5");
    EXPECT_EQ(crumbs.back()["message"], "crumb 104");
}

// Two threads capture concurrently, each with its own per-capture tags; no tag may leak into the
// scope or into the other thread's events.
TEST_F(CrashClientTest, TagsOfOneCaptureNeverReachAnotherEvenAcrossThreads)
{
    CrashClient client(scrubbing_options(crash_dsn(server.origin())));
    client.set_tag("os", "linux");
    constexpr int per_thread = 20;
    auto capture = [&](const std::string& name) {
        for (int i = 0; i < per_thread; ++i)
            client.capture_message(name, Level::warning, {{"kind", name}, {name, "x"}});
    };
    std::thread a(capture, "a"), b(capture, "b");
    a.join();
    b.join();
    client.capture_message("plain", Level::info);
    // The longer limit covers the 41 uploads, which are 2 × 20 from the threads plus "plain".
    ASSERT_TRUE(client.close(30s));

    const auto events = events_of(server);
    ASSERT_EQ(events.size(), 2u * per_thread + 1);
    for (const auto& e : events) {
        const std::string name = e["message"]["formatted"];
        // Only the scope tag set before the threads started may remain on the final event.
        if (name == "plain")
            EXPECT_EQ(e["tags"], (json{{"os", "linux"}})) << "a tag of an earlier capture stayed";
        else
            EXPECT_EQ(e["tags"], (json{{"kind", name}, {name, "x"}, {"os", "linux"}}));
    }
}

// NO_PROXY lists loopback, yet the upload still goes through HTTP_PROXY, so the client does not
// read NO_PROXY.
TEST_F(CrashClientTest, UploadsTakeTheHttpProxyVariableAndNoOther)
{
    CaptureServer proxy;
    ScopedEnv http_proxy("HTTP_PROXY", proxy.origin());
    ScopedEnv no_proxy_list("NO_PROXY", "127.0.0.1,localhost");
    ScopedEnv no_proxy_lower("no_proxy", "127.0.0.1,localhost");
    CrashClient client(scrubbing_options(crash_dsn(server.origin())));
    client.capture_message("via proxy", Level::warning);
    ASSERT_TRUE(client.close());
    EXPECT_TRUE(server.requests().empty());
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The proxy receives the full address as the request target, as a plain HTTP proxy request
    // does.
    EXPECT_EQ(requests[0].target, server.origin() + "/api/42/envelope/");
}

TEST_F(CrashClientTest, AnErrorAnswerIsNotRetried)
{
    // For both 500 and 429 the server counts exactly one request per capture: nothing is retried,
    // and a 429 does not hold back the next event.
    for (int status : {500, 429}) {
        CaptureServer failing(status);
        CrashClient client(scrubbing_options(crash_dsn(failing.origin())));
        client.capture_message("first", Level::warning);
        client.capture_message("second", Level::warning);
        ASSERT_TRUE(client.close(30s));
        EXPECT_EQ(failing.requests().size(), 2u) << status;
    }
}

TEST_F(CrashClientTest, CloseSendsWhatIsQueuedAndThenCapturesNothing)
{
    CrashClient client(scrubbing_options(crash_dsn(server.origin())));
    client.capture_message("before quit", Level::warning);
    // close() drains the queue before it returns true.
    ASSERT_TRUE(client.close());
    // Closing waited for the event to arrive.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(client.active());
    // Once closed, the client is inactive, so neither call may produce another upload.
    client.capture_message("after close", Level::warning);
    client.add_breadcrumb("c", "after close");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CrashClientTest, CloseGivesUpOnAServiceThatNeverAnswers)
{
    // A server built with std::nullopt accepts the request and never answers.
    CaptureServer silent(std::nullopt);
    CrashClient client(scrubbing_options(crash_dsn(silent.origin())));
    client.capture_message("lost", Level::warning);
    // Waiting until the request has arrived makes sure close() times out on an upload that is in
    // flight, not on an empty queue.
    ASSERT_TRUE(silent.wait_for(1));
    // Returns although the upload is still waiting for its answer.
    EXPECT_FALSE(client.close(100ms));
}

TEST_F(CrashClientTest, ACrashEventHasTheExceptionScrubbedUnhandledWithAStack)
{
    CrashClient client(scrubbing_options(crash_dsn(server.origin())));
    // The second argument becomes mechanism.type, and the event is sent as unhandled with level
    // "fatal".
    client.capture_crash(std::make_exception_ptr(std::out_of_range("index tabroAuthKey=abc out of range")),
                         "print job");
    ASSERT_TRUE(client.close());
    const auto events = events_of(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], "fatal");
    const auto& ex = events[0]["exception"]["values"][0];
    EXPECT_EQ(ex["type"], "std::out_of_range");
    EXPECT_EQ(ex["value"], "index tabroAuthKey=[Filtered] out of range");
    EXPECT_EQ(ex["mechanism"], (json{{"handled", false}, {"type", "print job"}}));
    ASSERT_FALSE(ex["stacktrace"]["frames"].empty());
    // The exception carries a stack of at least one frame, and the first frame has an instruction
    // address.
    EXPECT_TRUE(ex["stacktrace"]["frames"][0].contains("instruction_addr"));
}

TEST_F(CrashClientTest, TextThatIsNotUtf8IsSentWithReplacementCharacters)
{
    CrashClient client(scrubbing_options(crash_dsn(server.origin())));
    client.add_breadcrumb("c", std::string("bad \xff crumb"));
    // The lone \xc3 is expected to be replaced by one three-byte sequence, while \xfe\xff sit
    // inside the marker's value and disappear under "[Filtered]".
    client.capture_message(std::string("bad \xc3 tabroAuthKey=\xfe\xff end"), Level::warning);
    ASSERT_TRUE(client.close());
    const auto events = events_of(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["message"]["formatted"], "bad \xef\xbf\xbd tabroAuthKey=[Filtered] end");
}

TEST(CrashReporting, ABlankAddressStartsNothing)
{
    // An empty or whitespace-only address must leave reporting inactive; set_scope and close must
    // still be callable without effect.
    for (const char* blank : {"", "  \t\n"}) {
        lib::CrashReporting reporting(blank);
        EXPECT_FALSE(reporting.active());
        reporting.set_scope("id", "beta");
        reporting.close();
    }
}

TEST(CrashReporting, AnExceptionEscapingATaskIsACrashEventAndEndsOnlyThatTask)
{
    NoProxy no_proxy;
    CaptureServer server;
    {
        lib::CrashReporting reporting(crash_dsn(server.origin()));
        runtime::Runtime rt(2, 1);
        // The throwing task and a second task share one runtime; the second one still runs, so the
        // failure ends only its own task.
        runtime::spawn(
            rt.executor(),
            []() -> boost::asio::awaitable<void> {
                throw std::runtime_error("lost tabroAuthKey=q1 job");
                // The co_return makes the lambda a coroutine, so the throw happens when the task
                // runs instead of when the lambda is called, before spawn.
                co_return;
            }(),
            "print job");
        std::promise<void> other;
        runtime::spawn(
            rt.executor(),
            [&other]() -> boost::asio::awaitable<void> {
                other.set_value();
                co_return;
            }(),
            "other task");
        // Blocks until the other task has run.
        other.get_future().get();
        // The crash event must have reached the server before reporting and the runtime are
        // destroyed at the end of this scope.
        ASSERT_TRUE(server.wait_for(1));
    }
    // The process-wide fatal reporter, fatal-exit hook and bound client are cleared so that later
    // tests in this process do not reach the destroyed reporting object.
    runtime::set_fatal_reporter(nullptr);
    runtime::set_before_fatal_exit(nullptr);
    telemetry::bind_crash_client(nullptr);

    const auto events = events_of(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], "fatal");
    // A crash from a task carries only the scope tag, with no "kind".
    EXPECT_EQ(events[0]["tags"], (json{{"os", "linux"}}));
    const auto& ex = events[0]["exception"]["values"][0];
    EXPECT_EQ(ex["type"], "std::runtime_error");
    EXPECT_EQ(ex["value"], "lost tabroAuthKey=[Filtered] job");
    EXPECT_EQ(ex["mechanism"]["type"], "print job");
}

// The shell's client in a child process: a fatal error there arrives as a crash event and the
// child ends with 101 once the client closed.
class FatalInChild : public testing::TestWithParam<const char*> {};

// Runs inside the death-test child: it installs the terminate handler, starts reporting with a
// scope, then fails in the way the parameter names and never returns.
[[noreturn]] void fail_in_child(const std::string& how, const std::string& dsn)
{
    runtime::install_terminate_handler();
    static lib::CrashReporting reporting(dsn);
    reporting.set_scope(std::string(64, 'c'), "beta");
    // In the "terminate" case the thread's escaping exception calls std::terminate, so the join
    // never returns and the main-thread throw below is never reached.
    if (how == "terminate") {
        // An exception leaving a thread of its own calls std::terminate.
        std::thread([] { throw std::logic_error("thread lost tabroAuthKey=zzz"); }).join();
    }
    try {
        throw std::runtime_error("main thread lost tabroAuthKey=zzz");
    } catch (...) {
        // Hands the caught exception to the runtime's fatal path, which the parent expects to
        // report the exception and exit with 101.
        runtime::die_on_main_thread(std::current_exception(), "main thread");
    }
}

TEST_P(FatalInChild, ArrivesAsACrashEventAndEndsWith101)
{
    // The "fast" style forks the test process directly, so the child inherits the server address
    // and the blanked proxy variables.
    GTEST_FLAG_SET(death_test_style, "fast");
    NoProxy no_proxy;
    CaptureServer server;
    const std::string how = GetParam();
    const std::string dsn = crash_dsn(server.origin());
    // An empty pattern accepts any stderr output; only the exit code is checked.
    EXPECT_EXIT(fail_in_child(how, dsn), testing::ExitedWithCode(101), "");
    // The child uploaded to the parent's listening socket, so the parent waits for that one
    // request.
    ASSERT_TRUE(server.wait_for(1));
    const auto events = events_of(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["level"], "fatal");
    EXPECT_EQ(events[0]["user"]["id"], std::string(64, 'c'));
    // The user id and the "pos" tag come from set_scope in the child.
    EXPECT_EQ(events[0]["tags"], (json{{"os", "linux"}, {"pos", "beta"}}));
    const auto& ex = events[0]["exception"]["values"][0];
    EXPECT_EQ(ex["value"],
              how == "terminate" ? "thread lost tabroAuthKey=[Filtered]" : "main thread lost tabroAuthKey=[Filtered]");
    EXPECT_EQ(ex["mechanism"]["handled"], false);
}

// The "terminate" run fails through a thread's escaping exception, the "main_thread" run through
// die_on_main_thread.
INSTANTIATE_TEST_SUITE_P(Ways, FatalInChild, testing::Values("terminate", "main_thread"));

}  // namespace
}  // namespace tabro::test
