// The framework with real windows under Xvfb: the command channel end to end, iframes kept
// away from it, the initialization script, the navigation and new-window handlers, the
// main-thread hand-off, close requests and the run loop.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <glib.h>

#include "bridge/page_emitter.hpp"
#include "e2e_framework/loopback_http.hpp"
#include "framework/app_acl.hpp"
#include "framework/embedded_assets.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/glib_main_thread.hpp"
#include "framework/local_origin.hpp"

namespace tabro::framework {
namespace {

using namespace std::chrono_literals;

// One record per command that reached the invoke handler: its name, its parsed arguments and the
// label of the page that sent it. report() and count() search these in the order they arrived.
struct Call {
    std::string command;
    nlohmann::json args;
    std::string label;
};

// Everything below runs on the test's (main) thread unless said otherwise.
std::vector<Call> calls;
// Per-test hook that the invoke handler falls back to for any command other than tb_send.
// Returning false leaves the command unhandled, and the page then gets "Command … not found", as
// the first test checks for tb_scan_network.
std::function<bool(Invocation)> extra_commands;
// Each window event as the pair (window label, kind), in the order the window-event callback saw
// them.
std::vector<std::pair<std::string, WindowEvent::Kind>> window_events;
// While true, the window-event callback calls prevent_close on every close_requested event. SetUp
// and TearDown both reset it, so the closes in TearDown always go through.
bool prevent_close = false;

// One Application is shared by every test in the suite and built once. Per-test state lives in the
// globals above and is cleared in SetUp, so each test starts with no calls, no hook and no events.
class FrameworkE2e : public ::testing::Test {
protected:
    // The servers are created before the app because their origins have to be written into the
    // capability before the ACL is resolved.
    static void SetUpTestSuite()
    {
        server = std::make_unique<testing::LoopbackHttp>();
        stalled = std::make_unique<testing::StalledHttp>();
        // The loopback server stands in for the hosted POS origin; so does a second one that
        // never answers, for navigations still under way.
        auto capabilities = app_capabilities("tabropos.example");
        // Only the default origins of the two servers are granted. The same server reached under
        // another host name (origin("localhost")) is therefore not a remote URL of the app, and
        // the later tests use it as an outside origin.
        capabilities[0].remote_urls = {server->origin(), stalled->origin()};
        // Grants are resolved per window label. The tests below show that remote pages in "main"
        // are refused tb_settings_get, and that a "settings" window gets nothing at all.
        Context context{AppInfo{"Tabro", "3.1.1", "com.tabro.desktop.test"},
                        Acl::resolve(app_permissions(), capabilities)};
        auto built = AppBuilder(gtk::backend())
                         .invoke_handler([](Invocation call) {
                             // Every call is recorded before dispatch, whether or not it is
                             // answered. Commands the ACL refuses never get here, which the first
                             // test checks with tb_nope.
                             calls.push_back({call.command(), call.args(), call.page()->label()});
                             // tb_send is the reporting channel used by report_js. Resolving it
                             // with null lets the page's promise settle, while the arguments stay
                             // in calls for report() to find.
                             if (call.command() == "tb_send") {
                                 call.resolve(nullptr);
                                 return true;
                             }
                             // With no hook set, every command other than tb_send falls through as
                             // unhandled.
                             return extra_commands ? extra_commands(call) : false;
                         })
                         .on_window_event([](Window& window, WindowEvent& event) {
                             // Recorded before the decision below, so a prevented close still
                             // shows up as a close_requested event.
                             window_events.emplace_back(window.label(), event.kind());
                             if (prevent_close && event.kind() == WindowEvent::Kind::close_requested)
                                 event.prevent_close();
                         })
                         .build(std::move(context));
        // build yields either the application or an error text. On failure the text is printed and
        // app stays null.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Application>>(built)) << std::get<std::string>(built);
        app = std::move(std::get<std::unique_ptr<Application>>(built));
    }
    static void TearDownTestSuite()
    {
        // The app is released before the servers whose origins its capabilities hold.
        app.reset();
        server.reset();
        stalled.reset();
    }

    // Only the shared globals are reset here. The application and its servers persist across
    // tests.
    void SetUp() override
    {
        calls.clear();
        extra_commands = nullptr;
        window_events.clear();
        prevent_close = false;
    }
    // Every remaining window is closed and the loop pumped until none is left. The next test can
    // then reuse labels such as "main", since create_window refuses a duplicate label.
    void TearDown() override
    {
        prevent_close = false;
        for (const auto& label : app->window_labels()) app->get_window(label)->close();
        EXPECT_TRUE(gtk::pump_until([] { return app->window_labels().empty(); }, 10s));
    }

    // Pumps the GLib main loop until done() holds, giving up after 20 s. Page callbacks and invoke
    // calls only arrive while the loop turns on this thread.
    static bool wait(const std::function<bool()>& done) { return gtk::pump_until(done, 20s); }

    // Opens a window and waits for its first page to finish loading.
    std::shared_ptr<Window> open(WindowOptions options)
    {
        // Held by shared_ptr because the wrapping callback is stored in the window and can run
        // after open() has returned.
        auto loaded = std::make_shared<bool>(false);
        auto user = options.on_page_load;
        // The caller's own on_page_load still sees every load phase. The wrapper only adds the
        // finished flag.
        options.on_page_load = [loaded, user](Window& w, const PageLoad& load) {
            if (load.phase == PageLoad::Phase::finished) *loaded = true;
            if (user) user(w, load);
        };
        auto result = app->create_window(std::move(options));
        // A refused window, for example one with a duplicate label, becomes a test failure and
        // nullptr, which callers catch with ASSERT_TRUE(window).
        if (auto* error = std::get_if<std::string>(&result)) {
            ADD_FAILURE() << *error;
            return nullptr;
        }
        // On timeout this records a failure but still returns the window.
        EXPECT_TRUE(wait([&] { return *loaded; }));
        return std::get<std::shared_ptr<Window>>(result);
    }

    // Returns the arg of the first tb_send on that channel, so the earliest report wins. A call
    // without arg yields null, and nullopt means none has arrived yet.
    static std::optional<nlohmann::json> report(const std::string& channel)
    {
        for (const auto& c : calls)
            if (c.command == "tb_send" && c.args.value("channel", "") == channel) return c.args.value("arg", nlohmann::json());
        return std::nullopt;
    }
    // On timeout this returns the string "(missing)" instead of calling value() on an empty
    // optional. The comparison then fails with a readable value instead of throwing.
    static nlohmann::json wait_report(const std::string& channel)
    {
        EXPECT_TRUE(wait([&] { return report(channel).has_value(); })) << "no report " << channel;
        return report(channel).value_or(nlohmann::json("(missing)"));
    }
    // Each matching call adds the bool as 1, so count answers "how many reports" rather than only
    // "whether any".
    static int count(const std::string& channel)
    {
        int n = 0;
        for (const auto& c : calls) n += c.command == "tb_send" && c.args.value("channel", "") == channel;
        return n;
    }

    static inline std::unique_ptr<testing::LoopbackHttp> server;
    static inline std::unique_ptr<testing::StalledHttp> stalled;
    static inline std::unique_ptr<Application> app;
};

// Maps undefined to null so that arg is always present in the JSON sent. Since JSON has no
// undefined, an undefined arg would otherwise drop the key.
constexpr const char* report_js =
    "var report = (c, v) => window.__TABRO_INVOKE__('tb_send', {channel: c, arg: v === undefined ? null : v});\n";

// Covers, through one local page, a late answer, a rejection, an ACL refusal, an unhandled
// command, a missing argument and asset loading.
TEST_F(FrameworkE2e, LocalPageCallsCommandsAndGetsAnswersAndAssets)
{
    // Joined at the end of the test, after every answer has been waited for.
    std::vector<std::thread> answerers;
    extra_commands = [&](Invocation call) {
        if (call.command() == "tb_start_url") {
            // Answered later, from another thread.
            answerers.emplace_back([call] {
                std::this_thread::sleep_for(50ms);
                // A non-ASCII key and a null value check that the answer survives the round trip
                // unchanged.
                call.resolve(nlohmann::json{{"a", {1, "x"}}, {"ü", nullptr}});
            });
            return true;
        }
        if (call.command() == "tb_settings_get") {
            call.reject("no settings here");
            return true;
        }
        if (call.command() == "tb_open_external") {
            // required() answers the call itself when the key is missing. That is where the
            // message checked below comes from, since the handler never rejects here.
            if (call.required<std::string>("url")) call.resolve(nullptr);
            return true;
        }
        return false;
    };
    auto window = open({.label = "main", .url = local_url("index.html"), .title = "t", .visible = true});
    ASSERT_TRUE(window);
    // Each outcome comes back on its own channel, so the waits below do not depend on the order in
    // which the promises settle.
    window->eval(std::string(report_js) + R"js(
        __TABRO_INVOKE__('tb_start_url').then(v => report('resolved', v), e => report('resolved', 'ERR ' + e));
        __TABRO_INVOKE__('tb_settings_get').then(() => report('rejected', 'resolved?'), e => report('rejected', e));
        __TABRO_INVOKE__('tb_nope', {a: 1}).catch(e => report('acl', e));
        __TABRO_INVOKE__('tb_scan_network').catch(e => report('unhandled', e));
        __TABRO_INVOKE__('tb_open_external', {}).catch(e => report('argerr', e));
        report('secure', {secure: window.isSecureContext, origin: location.href});
        fetch('/app.css').then(r => r.text().then(t => report('css', {status: r.status, body: t})));
        fetch('/nope.html').then(r => report('missing', r.status), e => report('missing', String(e)));
        fetch('tabro://other/index.html').then(r => report('otherhost', r.status), e => report('otherhost', String(e)));
    )js");

    EXPECT_EQ(wait_report("resolved"), (nlohmann::json{{"a", {1, "x"}}, {"ü", nullptr}}));
    EXPECT_EQ(wait_report("rejected"), "no settings here");
    // tb_nope is not granted, so it is refused before the handler runs.
    EXPECT_EQ(wait_report("acl"), "Command tb_nope not allowed by ACL");
    // tb_scan_network passes the ACL, but the hook returns false for it.
    EXPECT_EQ(wait_report("unhandled"), "Command tb_scan_network not found");
    EXPECT_EQ(wait_report("argerr"), "invalid args `url` for command `tb_open_external`: missing required key url");
    auto secure = wait_report("secure");
    EXPECT_EQ(secure["secure"], true);
    // Local assets are served under the tabro scheme at host localhost, and the page counts as a
    // secure context there.
    EXPECT_EQ(secure["origin"], "tabro://localhost/index.html");
    auto css = wait_report("css");
    EXPECT_EQ(css["status"], 200);
    // The response body must equal the embedded asset byte for byte.
    EXPECT_EQ(css["body"], find_asset("/app.css")->bytes);
    EXPECT_EQ(wait_report("missing"), 404);
    // The check only requires a status other than 200. A failed fetch reports an error string,
    // which also differs from 200.
    EXPECT_NE(wait_report("otherhost"), 200);
    // Every call reached the handler from the "main" window.
    for (const auto& c : calls) {
        EXPECT_EQ(c.label, "main");
        EXPECT_NE(c.command, "tb_nope");  // refused before the handler
    }
    // The answerer threads reference calls and the Invocation copies, so they are joined before
    // the test ends.
    for (auto& t : answerers) t.join();
}

// Hostile text both ways through a real page: a lone surrogate in a page's string arrives as
// U+FFFD, whichever way the page sent it, and a deep or oddly written payload is delivered.
TEST_F(FrameworkE2e, HostileTextCrossesThePageBoundaryWithoutErrors)
{
    // Hostile text is sent both ways: lone surrogates out of the page, and a deep payload plus
    // line separators into it.
    auto window = open({.label = "main", .url = local_url("index.html"), .title = "t"});
    ASSERT_TRUE(window);
    window->eval(std::string(report_js) + R"js(
        report('escaped', {text: 'a\ud800b\udc00'});
        // Past the framework's own encoder: the relay gets the strings with the surrogate as it
        // is. A command name must not lose it either.
        const raw = (cmd, args) => window.dispatchEvent(new CustomEvent('tabro-invoke', {detail: JSON.stringify(
            {id: 1e9, cmd, args})}));
        raw('tb_send\ud800', '{"channel": "cut"}');
        raw('tb_send', '{"channel": "raw", "arg": "c\ud800d"}');
        window.__tbEmit = (channel, payload) => report('emitted', {channel, payload});
    )js");
    // U+FFFD as UTF-8, the replacement expected for each lone surrogate.
    const std::string fffd = "\ufffd";
    // Both the high and the low lone surrogate are replaced, each by one U+FFFD.
    EXPECT_EQ(wait_report("escaped"), (nlohmann::json{{"text", "a" + fffd + "b" + fffd}}));
    // This came through the raw event path, bypassing the page-side encoder, and is still
    // repaired.
    EXPECT_EQ(wait_report("raw"), "c" + fffd + "d");
    EXPECT_EQ(count("cut"), 0);  // sent before "raw", so refused by now

    // 10,000 nested arrays around the number 1.
    nlohmann::json deep = 1;
    for (int i = 0; i < 10'000; ++i) deep = nlohmann::json::array({std::move(deep)});
    // The expected payload keeps 100 nested containers: the outer object, "data" and 98 arrays,
    // with null where the deeper part of the 10,000-level note was.
    nlohmann::json cut = nullptr;
    for (int i = 0; i < 98; ++i) cut = nlohmann::json::array({std::move(cut)});
    const auto record = [](nlohmann::json refdata) {
        // U+2028, U+2029 and a closing script tag are the characters that matter when JSON is
        // placed inside script text. They must arrive unchanged.
        return nlohmann::json{{"data", {{"note", std::move(refdata)}, {"text", "x\u2028y\u2029</script>"}}}};
    };
    // The channel name carries U+2028 too. Delivery goes to the page's own __tbEmit defined above,
    // which reports it back.
    window->eval(bridge::build_emit_script("systemlogs\u2028", record(deep)));
    EXPECT_EQ(wait_report("emitted"), (nlohmann::json{{"channel", "systemlogs\u2028"}, {"payload", record(cut)}}));
}

// Checks that a trusted remote page gets only its own grants, and that neither an iframe from
// another origin nor a srcdoc iframe can reach the command channel.
TEST_F(FrameworkE2e, TrustedRemotePageGetsOnlyItsGrantsAndIframesGetNothing)
{
    // The first iframe comes from the same server under the localhost host name, so it is a
    // different origin from its parent. The second is a srcdoc frame.
    server->page("/trusted.html", std::string("<!doctype html><body><script>") + report_js + R"js(
        addEventListener('message', (e) => report('frame', e.data));
        __TABRO_INVOKE__('tb_settings_get').then(() => report('settings', 'allowed'), e => report('settings', e));
        </script><iframe src=")js" + server->origin("localhost") + R"js(/frame.html"></iframe>
        <iframe srcdoc="<script>parent.postMessage({srcdoc: true, invoke: typeof window.__TABRO_INVOKE__,
            handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tabro)}, '*')</script>"></iframe>
        </body>)js");
    // The frame tries three routes: its own message handler, the parent's invoke function, and a
    // tabro-invoke event dispatched on the parent. Each outcome goes back through postMessage.
    server->page("/frame.html", R"js(<!doctype html><script>
        const seen = {invoke: typeof window.__TABRO_INVOKE__};
        try { window.webkit.messageHandlers.tabro.postMessage({cmd: 'tb_settings_set', args: '{}'}); seen.own = 'posted'; }
        catch (e) { seen.own = 'error'; }
        try { parent.__TABRO_INVOKE__('tb_settings_set', {settings: {}}); seen.parent = 'called'; }
        catch (e) { seen.parent = e.name; }
        try { parent.dispatchEvent(new CustomEvent('tabro-invoke', {detail: JSON.stringify({id: 1, cmd: 'tb_settings_set', args: '{}'})})); seen.event = 'sent'; }
        catch (e) { seen.event = e.name; }
        parent.postMessage(seen, '*');
        </script>)js");

    auto window = open({.label = "main", .url = server->origin() + "/trusted.html", .title = "t"});
    ASSERT_TRUE(window);
    // The remote origin is allowed in "main" but has no grant for tb_settings_get.
    EXPECT_EQ(wait_report("settings"), "Command tb_settings_get not allowed by ACL");
    // Both iframes have reported, each through the parent's report on channel "frame".
    ASSERT_TRUE(wait([] { return count("frame") == 2; }));
    for (const auto& c : calls) {
        if (c.args.value("channel", "") != "frame") continue;
        const auto& seen = c.args["arg"];
        // Neither iframe gets the invoke function.
        EXPECT_EQ(seen["invoke"], "undefined") << seen.dump();
        if (seen.contains("srcdoc")) {
            // The srcdoc frame has no tabro message handler either.
            EXPECT_EQ(seen["handler"], "undefined");
        } else {
            // Posting to the frame's own tabro handler threw.
            EXPECT_EQ(seen["own"], "error");
            // Cross-origin access to the parent's window throws SecurityError.
            EXPECT_EQ(seen["parent"], "SecurityError");
            EXPECT_EQ(seen["event"], "SecurityError");
        }
    }
    // Give any stray message time to arrive: nothing from the iframe reached the handler.
    gtk::pump_until([] { return false; }, 300ms);
    // Nothing the iframe sent, by any route, reached the handler.
    for (const auto& c : calls) EXPECT_NE(c.command, "tb_settings_set");

    // The same page in a window without grants reaches nothing.
    auto other = open({.label = "settings", .url = server->origin() + "/trusted.html", .title = "t"});
    ASSERT_TRUE(other);
    // The second call runs only if the first is rejected, so both paths get tried.
    other->eval("window.__TABRO_INVOKE__('tb_send', {channel: 'x'}).catch(e => "
                "window.__TABRO_INVOKE__('tb_open_settings').catch(() => {}))");
    gtk::pump_until([] { return false; }, 300ms);
    // The ACL refuses before the handler, so no call labelled "settings" is recorded.
    for (const auto& c : calls) EXPECT_NE(c.label, "settings");
}

// Checks that the init script runs once, before page scripts, and only in the main frame.
TEST_F(FrameworkE2e, InitScriptRunsFirstInTheMainFrameOnly)
{
    // The page's head script reports whether the init script ran exactly once before it.
    server->page("/init.html", std::string("<!doctype html><head><script>") + report_js + R"js(
        report('page-saw', {initRan: window.__initRan === 1});
        addEventListener('message', (e) => report('child', e.data));
        </script></head><body><iframe src="/child.html"></iframe></body>)js");
    // The child frame reports whether the init script or the invoke function exists in it.
    server->page("/child.html", R"js(<!doctype html><script>
        parent.postMessage({init: typeof window.__initRan, invoke: typeof window.__TABRO_INVOKE__}, '*');
        </script>)js");
    // Increments a counter rather than setting a flag, so a second run in the same document would
    // make __initRan 2 and turn initRan false.
    const char* init = R"js(
        window.__initRan = (window.__initRan || 0) + 1;
        window.__TABRO_INVOKE__('tb_send', {channel: 'init', arg: {top: window === window.top, href: location.href}});
    )js";
    auto window = open({.label = "main", .url = server->origin() + "/init.html", .title = "t", .init_script = init});
    ASSERT_TRUE(window);
    EXPECT_EQ(wait_report("page-saw"), (nlohmann::json{{"initRan", true}}));
    EXPECT_EQ(wait_report("child"), (nlohmann::json{{"init", "undefined"}, {"invoke", "undefined"}}));
    // The script's own call at document start went through.
    EXPECT_EQ(wait_report("init"), (nlohmann::json{{"top", true}, {"href", server->origin() + "/init.html"}}));
    // Exactly one init report: the script did not run again for the iframe.
    EXPECT_EQ(count("init"), 1);
}

// Checks that the navigation handler sees top-level navigations only, and that a refused one
// leaves the page in place.
TEST_F(FrameworkE2e, NavigationHandlerJudgesTopLevelNavigationsOnly)
{
    std::vector<std::string> judged;
    server->page("/nav.html", std::string("<!doctype html><script>") + report_js + R"js(
        addEventListener('message', (e) => report('frame', e.data));
        </script><iframe src="/blocked-frame.html"></iframe>)js");
    server->page("/blocked-frame.html", "<script>parent.postMessage('frame loaded', '*')</script>");
    server->page("/blocked.html", std::string("<script>") + report_js + "report('blocked page ran')</script>");
    auto window = open({.label = "main",
                        .url = server->origin() + "/nav.html",
                        .title = "t",
                        .on_navigation = [&](const std::string& url) {
                            judged.push_back(url);
                            // Refuses any address containing "blocked".
                            return url.find("blocked") == std::string::npos ? NavigationDecision::allow
                                                                            : NavigationDecision::refuse;
                        }});
    ASSERT_TRUE(window);
    // The iframe's address contains "blocked" too, yet it loaded, because frames are not judged.
    EXPECT_EQ(wait_report("frame"), "frame loaded");  // the iframe was never judged
    // Only the first top-level load was judged.
    EXPECT_EQ(judged, std::vector<std::string>{server->origin() + "/nav.html"});

    window->eval("location.href = '/blocked.html'");
    ASSERT_TRUE(wait([&] { return judged.size() == 2; }));
    EXPECT_EQ(judged[1], server->origin() + "/blocked.html");
    // Non-HTTP schemes such as mailto reach the handler as well.
    window->eval("location.href = 'mailto:someone@tabropos.example'");
    ASSERT_TRUE(wait([&] { return judged.size() == 3; }));
    EXPECT_EQ(judged[2], "mailto:someone@tabropos.example");

    window->eval(std::string(report_js) + "report('still', location.href)");
    EXPECT_EQ(wait_report("still"), server->origin() + "/nav.html");
    // The refused page's script never ran.
    EXPECT_FALSE(report("blocked page ran"));
    EXPECT_EQ(window->current_url(), server->origin() + "/nav.html");
}

// Checks that a top-level navigation outside the allowed addresses is stopped before any request
// is sent, while frames go where they like.
TEST_F(FrameworkE2e, AllowedTopLevelAddressesStopEveryOtherNavigationBeforeItsFirstRequest)
{
    // The outside host counts what reaches it; at top level only the test server is allowed.
    testing::LoopbackHttp outside;
    // The outside server under the localhost host name, which does not match the allowed host
    // below.
    const std::string out = outside.origin("localhost");
    // An origin nothing listens on, so a request made there would fail.
    const std::string unreachable = testing::unreachable_origin("localhost") + "/gone.html";
    outside.page("/frame.html", "<script>parent.postMessage('outside frame loaded', '*')</script>");
    outside.page("/frame-next.html", "<script>parent.postMessage('outside frame moved', '*')</script>");
    // A redirect from the allowed server to the outside one.
    server->redirect("/hop", out + "/target.html");
    server->page("/allowed.html", std::string("<!doctype html><script>") + report_js + R"js(
        addEventListener('message', (e) => report(e.data));
        </script>
        <a id="link" href=")js" + out + R"js(/link.html">out</a>
        <form id="get" action=")js" + out + R"js(/get.html"><input name="q" value="1"></form>
        <form id="post" method="post" action=")js" + out + R"js(/post.html"><input name="q" value="2"></form>
        <iframe id="frame" src=")js" + out + R"js(/frame.html"></iframe>)js");

    std::vector<std::string> judged;
    int started = 0;
    int finished = 0;
    const std::string home = server->origin() + "/allowed.html";
    auto window = open({.label = "main",
                        .url = home,
                        .title = "t",
                        .on_navigation = [&](const std::string& url) {
                            judged.push_back(url);
                            // The navigation rule allows the test server's origin. The
                            // allowed_top_level list below is what stops the outside ones.
                            return url.starts_with(server->origin()) ? NavigationDecision::allow
                                                                     : NavigationDecision::refuse;
                        },
                        .allowed_top_level = {{"http", AddressPattern::Host::exact, "127.0.0.1"}},
                        .on_page_load = [&](Window&, const PageLoad& load) {
                            (load.phase == PageLoad::Phase::started ? started : finished)++;
                        }});
    ASSERT_TRUE(window);
    EXPECT_EQ(wait_report("outside frame loaded"), nullptr);  // frames are never stopped
    // The home page was judged once, at its response. Frames were not judged.
    EXPECT_EQ(judged, std::vector<std::string>{home});        // judged at its response
    EXPECT_EQ(finished, 1);

    struct Case {
        const char* name;
        std::string script;
        std::string refused;  // what the navigation rule gets
    };
    // Each route to the outside host. The third field is the single address the navigation rule
    // must see: a form GET carries its query, and a redirect reports its target rather than /hop.
    const Case cases[] = {
        {"link", "document.getElementById('link').click()", out + "/link.html"},
        {"form GET", "document.getElementById('get').submit()", out + "/get.html?q=1"},
        {"form POST", "document.getElementById('post').submit()", out + "/post.html"},
        {"script", "location.href = '" + out + "/script.html'", out + "/script.html"},
        {"redirect target", "location.href = '/hop'", out + "/target.html"},
        {"unreachable", "location.href = '" + unreachable + "'", unreachable},
        {"mailto", "location.href = 'mailto:someone@tabropos.example'", "mailto:someone@tabropos.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        judged.clear();
        window->eval(c.script);
        // Waits for the first judgement, then pumps 200 ms more so that any second judgement would
        // show up in the exact comparison below.
        ASSERT_TRUE(wait([&] { return !judged.empty(); }));
        gtk::pump_until([] { return false; }, 200ms);
        EXPECT_EQ(judged, std::vector<std::string>{c.refused});
    }
    // A frame still goes where it likes.
    window->eval("document.getElementById('frame').src = '" + out + "/frame-next.html'");
    EXPECT_EQ(wait_report("outside frame moved"), nullptr);

    // The outside server received only the two frame requests.
    EXPECT_EQ(outside.requests(), (std::vector<std::string>{"GET /frame.html", "GET /frame-next.html"}));
    // Two connections, both for frames: none was opened ahead of the stopped navigations.
    EXPECT_EQ(outside.connections(), 2);  // not even one made ahead of a navigation
    EXPECT_EQ(window->current_url(), home);
    window->eval(std::string(report_js) + "report('still', location.href)");
    EXPECT_EQ(wait_report("still"), home);
    // None of them was a finished load; the redirecting one started and failed.
    EXPECT_EQ(finished, 1);
    EXPECT_GE(started, 2);
}

// Checks that refused and stopped loads are reported as started but never as finished.
TEST_F(FrameworkE2e, AStoppedOrRefusedLoadIsNotAFinishedOne)
{
    server->page("/here.html", "<!doctype html><p>here</p>");
    server->page("/refused.html", "<!doctype html><p>refused</p>");
    int started = 0;
    int finished = 0;
    auto window = open({.label = "main",
                        .url = server->origin() + "/here.html",
                        .title = "t",
                        .on_navigation = [&](const std::string& url) {
                            return url.ends_with("refused.html") ? NavigationDecision::refuse
                                                                 : NavigationDecision::allow;
                        },
                        .on_page_load = [&](Window&, const PageLoad& load) {
                            (load.phase == PageLoad::Phase::started ? started : finished)++;
                        }});
    ASSERT_TRUE(window);
    // The first load counts as finished once.
    ASSERT_EQ(finished, 1);

    // Refused at its response.
    window->eval("location.href = '/refused.html'");
    // The refused navigation still counts as started.
    ASSERT_TRUE(wait([&] { return started == 2; }));
    gtk::pump_until([] { return false; }, 300ms);
    EXPECT_EQ(finished, 1);

    // Stopped while its server keeps it waiting.
    window->eval("location.href = '" + stalled->origin() + "/never.html'");
    ASSERT_TRUE(wait([&] { return started == 3; }));
    window->eval("window.stop()");
    gtk::pump_until([] { return false; }, 300ms);
    EXPECT_EQ(finished, 1);

    // The next load that gets through is reported again.
    window->eval("location.reload()");
    ASSERT_TRUE(wait([&] { return finished == 2; }));
}

TEST_F(FrameworkE2e, PageKeepsItsOwnOriginWhileANavigationIsUnderWay)
{
    // An untrusted page (another host name) on its way to a trusted address that has not
    // answered yet, sent there by the app or by itself: until the new page commits, the old
    // page is still the one shown and still the one calling, so it is judged by its own address.
    server->page("/untrusted.html", "<!doctype html><p>untrusted</p>");
    // The same server under another host name, so its page is outside the granted origins.
    const std::string untrusted = server->origin("localhost") + "/untrusted.html";
    // A trusted origin whose server never answers, so the navigation there never commits.
    const std::string pending = stalled->origin() + "/pos.html";
    struct Case {
        const char* name;
        std::function<void(Window&)> start;
    };
    // Two ways to start the pending navigation: by the app, and by the page itself.
    const Case cases[] = {
        {"by the app", [&](Window& w) { w.navigate(pending); }},
        {"by the page", [&](Window& w) { w.eval("location.href = '" + pending + "'"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the "leak" check sees only this case's calls.
        calls.clear();
        auto window = open({.label = "main", .url = untrusted, .title = "t"});
        ASSERT_TRUE(window);
        // A same-document move is followed; it keeps the origin.
        const std::string moved = server->origin("localhost") + "/moved.html#here";
        // A same-document move changes the address but commits no new document.
        window->eval("history.pushState(null, '', '/moved.html#here')");
        EXPECT_TRUE(wait([&] { return window->current_url() == moved; }));
        c.start(*window);
        gtk::pump_until([] { return false; }, 300ms);
        // The address is still the moved one while the pending navigation waits.
        EXPECT_EQ(window->current_url(), moved);
        window->eval("window.__TABRO_INVOKE__('tb_send', {channel: 'leak', arg: location.href})");
        gtk::pump_until([] { return false; }, 500ms);
        // The page calling is judged by its own address, not by the pending one.
        EXPECT_FALSE(report("leak")) << report("leak").value_or("").dump();
        // Closed and awaited so the next case can open "main" again.
        window->close();
        ASSERT_TRUE(wait([] { return app->get_window("main") == nullptr; }));
    }
}

// Checks current_url called from a worker thread, and calls on a window that has already closed.
TEST_F(FrameworkE2e, CurrentUrlFromAnotherThreadAndAfterClose)
{
    auto window = open({.label = "main", .url = local_url("index.html"), .title = "t"});
    ASSERT_TRUE(window);
    // Called on a worker thread. The main loop keeps turning in wait() while the result is polled.
    auto from_worker = std::async(std::launch::async, [window] { return window->current_url(); });
    ASSERT_TRUE(wait([&] { return from_worker.wait_for(0s) == std::future_status::ready; }));
    // Matches the local asset address.
    EXPECT_EQ(from_worker.get(), "tabro://localhost/index.html");

    EXPECT_TRUE(window->close());
    ASSERT_TRUE(wait([] { return app->get_window("main") == nullptr; }));
    auto after = std::async(std::launch::async, [window] { return window->current_url(); });
    ASSERT_TRUE(wait([&] { return after.wait_for(0s) == std::future_status::ready; }));
    // After close, current_url gives no address.
    EXPECT_EQ(after.get(), std::nullopt);
    // A second close reports false.
    EXPECT_FALSE(window->close());
    // Neither eval nor show on a closed window may crash.
    window->eval("1");  // on a closed window: nothing, no crash
    window->show();
}

// Checks that a close request can be prevented or let through, and that new-window requests are
// passed to the handler without opening a window.
TEST_F(FrameworkE2e, CloseRequestMayBePreventedAndNewWindowsAreRefused)
{
    std::vector<std::string> requested;
    auto window = open({.label = "keep",
                        .url = local_url("index.html"),
                        .title = "t",
                        .on_new_window = [&](const std::string& url) { requested.push_back(url); }});
    ASSERT_TRUE(window);
    // A second window with an existing label is refused with an error text.
    auto duplicate = app->create_window({.label = "keep", .url = local_url("index.html")});
    EXPECT_TRUE(std::holds_alternative<std::string>(duplicate));

    // window.open hands the address to on_new_window, and no window is created.
    window->eval("window.open('" + server->origin() + "/elsewhere.html')");
    ASSERT_TRUE(wait([&] { return !requested.empty(); }));
    EXPECT_EQ(requested[0], server->origin() + "/elsewhere.html");
    EXPECT_EQ(app->window_labels(), std::vector<std::string>{"keep"});

    // A window that was never on screen gets the same close requests as one that is shown.
    auto hidden = open({.label = "hidden", .url = local_url("index.html"), .title = "t", .visible = false});
    ASSERT_TRUE(hidden);
    for (const auto& shown : {window, hidden}) {
        const std::string label = shown->label();
        SCOPED_TRACE(label);
        window_events.clear();
        prevent_close = true;
        // close returns true even when the request is then prevented.
        EXPECT_TRUE(shown->close());
        ASSERT_TRUE(wait([] { return !window_events.empty(); }));
        gtk::pump_until([] { return false; }, 200ms);
        // The prevented window stays registered and open.
        EXPECT_EQ(app->get_window(label), shown);
        EXPECT_FALSE(shown->is_closed());

        prevent_close = false;
        EXPECT_TRUE(shown->close());
        ASSERT_TRUE(wait([&] { return app->get_window(label) == nullptr; }));
        using K = WindowEvent::Kind;
        // Two close requests, one prevented and one allowed, then a single destroyed event.
        EXPECT_EQ(window_events, (std::vector<std::pair<std::string, K>>{
                                     {label, K::close_requested}, {label, K::close_requested}, {label, K::destroyed}}));
    }
}

// Checks the run loop's order of ready, setup and exit, the managed state, and the exit code.
TEST_F(FrameworkE2e, RunDeliversReadySetupAndExit)
{
    std::vector<std::string> steps;
    // A separate application, not the fixture's shared one.
    auto built = AppBuilder(gtk::backend())
                     .setup([&](App& running) -> std::optional<std::string> {
                         steps.push_back("setup");
                         // Managing a second value of the same type is refused, and the first one
                         // stays, as the check of state<int>() shows.
                         EXPECT_TRUE(running.manage(std::make_shared<int>(5)));
                         EXPECT_FALSE(running.manage(std::make_shared<int>(6)));
                         // From another thread, as the order link would.
                         std::thread([&running] { running.exit(7); }).detach();
                         return std::nullopt;
                     })
                     .build(Context{AppInfo{"Tabro", "3.1.1", "x"}, app_acl()});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Application>>(built));
    auto& second = *std::get<std::unique_ptr<Application>>(built);
    int code = second.run([&](App&, RunEvent event) { steps.push_back(event == RunEvent::ready ? "ready" : "exit"); });
    EXPECT_EQ(code, 7);
    // ready is delivered before setup runs, and exit comes last.
    EXPECT_EQ(steps, (std::vector<std::string>{"ready", "setup", "exit"}));
    EXPECT_EQ(*second.state<int>(), 5);
}

}  // namespace
}  // namespace tabro::framework

namespace tabro::framework::gtk {
namespace {

// Checks that work posted from several threads runs in each thread's own order, and that nothing
// runs once the main thread is closed.
TEST(GlibMainThread, RunsPostedWorkInOrderAndDropsItAfterClose)
{
    GlibMainThread main;
    // Created on the test thread, so that thread is the current one.
    EXPECT_TRUE(main.is_current());
    std::vector<int> seen;
    std::vector<std::thread> posters;
    // Four threads post 50 items each, 200 in all.
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&main, &seen, t] {
            for (int i = 0; i < 50; ++i) main.post([&seen, t, i] { seen.push_back(t * 1000 + i); });
        });
    for (auto& p : posters) p.join();
    ASSERT_TRUE(pump_until([&] { return seen.size() == 200; }, 10s));
    // Each value encodes thread and index: 2049 is thread 2, item 49. Only the order within one
    // thread is checked, since items from different threads may interleave.
    for (int t = 0; t < 4; ++t) {
        int last = -1;
        for (int v : seen)
            if (v / 1000 == t) {
                EXPECT_GT(v % 1000, last);  // each thread's work keeps its order
                last = v % 1000;
            }
    }

    main.close();
    auto token = std::make_shared<int>(1);
    auto started = std::chrono::steady_clock::now();
    // Asked from a worker after close, call_on_main must give up instead of waiting on a loop that
    // will not run the work.
    auto answer = std::async(std::launch::async, [&main, token] {
        return runtime::call_on_main(main, [token] { return *token; });
    });
    EXPECT_EQ(answer.get(), std::nullopt);  // at once, not after the 10 s limit
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Once the dropped work is destroyed, only the local copy of token remains.
    EXPECT_EQ(token.use_count(), 1);  // the dropped work released what it held
}

TEST(GlibMainThread, CloseRemovesQueuedWorkUnrunAndReleasesItsCaptures)
{
    // token's use count tracks how many queued items still hold it.
    auto token = std::make_shared<int>(1);
    bool ran = false;
    {
        GlibMainThread main;
        for (int i = 0; i < 3; ++i) main.post([token, &ran] { ran = true; });
        // One reference here plus three held by queued work.
        EXPECT_EQ(token.use_count(), 4);
        main.close();
        EXPECT_EQ(token.use_count(), 1);  // released at close, not whenever a loop turns next
    }
    // A later loop on the same context finds nothing of it to run.
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tabro::framework::gtk
