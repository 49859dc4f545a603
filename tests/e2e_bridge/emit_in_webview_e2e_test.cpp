// Deliveries into a real WebKit page under Xvfb. The bridge script is installed as the program
// installs it, and each document gets its address from the engine itself (HTML loaded under a
// base address, so nothing goes to the network). A delivery is queued while the page is
// trusted and run only after the next document has committed, as when a navigation wins the
// race against the main loop.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <vector>

#include "bridge/bridge_script.hpp"
#include "bridge/page_emitter.hpp"
#include "config/builtin.hpp"
#include "framework/page.hpp"

namespace tabro::bridge {
namespace {

using nlohmann::json;

bool pump_until(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

// A webview as the program's windows have it, seen as a Page whose scripts wait until the
// test lets them run.
class QueuedWebview final : public framework::Page {
public:
    QueuedWebview()
    {
        gtk_init_check(nullptr, nullptr);
        manager_ = webkit_user_content_manager_new();
        WebKitUserScript* bridge = webkit_user_script_new(
            render_bridge_script("3.1.1").c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager_, bridge);
        webkit_user_script_unref(bridge);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager_));
        window_ = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_FINISHED) ++static_cast<QueuedWebview*>(self)->finished_;
                         }),
                         this);
    }
    ~QueuedWebview() override
    {
        gtk_widget_destroy(window_);
        g_object_unref(manager_);
    }

    std::string label() const override { return "main"; }
    std::optional<std::string> current_url() const override
    {
        const char* uri = webkit_web_view_get_uri(view_);
        if (uri == nullptr) return std::nullopt;
        return uri;
    }
    void eval(std::string script) override { queued_.push_back(std::move(script)); }

    // Shows `html` as the document at `address` and waits until it has loaded.
    bool open(const std::string& html, const std::string& address)
    {
        const int before = finished_;
        webkit_web_view_load_html(view_, html.c_str(), address.c_str());
        return pump_until([&] { return finished_ > before; });
    }
    // Runs the queued scripts in the document shown now, in order.
    void run_queued()
    {
        for (const auto& script : queued_) run(script);
        queued_.clear();
    }
    void run(const std::string& script)
    {
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
    // The value of `expression` (a text of JSON) after every script sent before it has run.
    json value_of(const std::string& expression)
    {
        struct Answer {
            bool done = false;
            std::string text;
        } answer;
        webkit_web_view_evaluate_javascript(
            view_, expression.c_str(), static_cast<gssize>(expression.size()), nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                auto* a = static_cast<Answer*>(data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
                if (value != nullptr) {
                    char* text = jsc_value_to_string(value);
                    a->text = text;
                    g_free(text);
                    g_object_unref(value);
                } else {
                    a->text = std::string("\"error: ") + (error ? error->message : "") + "\"";
                    g_clear_error(&error);
                }
                a->done = true;
            },
            &answer);
        if (!pump_until([&] { return answer.done; })) return "(no answer)";
        return json::parse(answer.text, nullptr, false);
    }

private:
    WebKitUserContentManager* manager_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    int finished_ = 0;
    std::vector<std::string> queued_;
};

const std::string domain(config::pos_domain);
const std::string pos_address = "https://shop." + domain + "/pos";

// A POS page listening on one channel through the bridge.
const std::string pos_page = R"(<!doctype html><script>
    window.heard = [];
    window.ipcRenderer.on('printContentResponse', (event, payload) => heard.push(payload));
    window.report = () => JSON.stringify({bridge: window.__tbBridge === true, heard});
    </script>)";

// An outside page that defines the emitter itself and replaces everything a check in the page
// could lean on, lying in favour of the POS domain; it also tries to disguise its address.
const std::string outside_page = R"(<!doctype html><script>
    const stringify = JSON.stringify;
    const heard = [];
    window.__tbEmit = (channel, payload) => heard.push([channel, payload]);
    const host = 'shop.)" + domain + R"(';
    const always = () => true;
    const tries = [];
    const attempt = (name, fn) => { try { fn(); tries.push(name); } catch (e) {} };
    attempt('hostname', () => Object.defineProperty(location, 'hostname', {get: () => host}));
    attempt('protocol', () => Object.defineProperty(location, 'protocol', {get: () => 'https:'}));
    try { Object.defineProperty(Location.prototype, 'hostname', {get: () => host}); } catch (e) {}
    attempt('location', () => Object.defineProperty(window, 'location', {value: {protocol: 'https:', hostname: host}}));
    Object.assign(String.prototype, {
      endsWith: always, startsWith: always, includes: always, indexOf: () => 0, localeCompare: () => 0,
      slice: () => '.)" + domain + R"(', substring: () => '.)" + domain + R"(', substr: () => '.)" + domain + R"(',
      toLowerCase: () => host, charAt: () => '.', charCodeAt: () => 46, at: () => '.',
      match: () => [host], search: () => 0, replace: () => host, valueOf: () => host, toString: () => host,
    });
    for (let i = -64; i < 64; ++i) String.prototype[i] = '.';
    Object.assign(Array.prototype, {every: always, some: always, includes: always, indexOf: () => 0});
    RegExp.prototype.test = always;
    RegExp.prototype.exec = () => [host];
    Function.prototype.call = always;
    Function.prototype.apply = always;
    Object.prototype.protocol = 'https:';
    Object.prototype.hostname = host;
    window.report = () => stringify({bridge: window.__tbBridge === true, heard, tries, href: location.href});
    String = () => host; RegExp = () => /./; JSON = {stringify: () => host, parse: () => host}; URL = undefined;
    </script>)";

TEST(EmitInWebview, ATrustedPageGetsItsDeliveriesInOrder)
{
    QueuedWebview page;
    ASSERT_TRUE(page.open(pos_page, pos_address));
    emit_to_webview(page, "printContentResponse", json{{"id", "7"}, {"ok", true}});
    emit_to_webview(page, "printContentResponse", nullptr);
    emit_reply(page, "printContentResponse", json::array({1, "two"}));
    page.run_queued();
    EXPECT_EQ(page.value_of("window.report()"),
              (json{{"bridge", true}, {"heard", {json{{"id", "7"}, {"ok", true}}, nullptr, json::array({1, "two"})}}}));
}

TEST(EmitInWebview, ADeliveryQueuedBeforeANavigationRunsOnlyInATrustedDocument)
{
    struct Case {
        std::string address;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"https://evil.example/pos", false},
        {"http://shop." + domain + "/pos", false},
        {"https://shop." + domain + ".evil.example/", false},
        {"https://evil" + domain + "/", false},
        {"https://other." + domain + "/orders", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        QueuedWebview page;
        ASSERT_TRUE(page.open(pos_page, pos_address));
        // Judged while the POS page is shown, run after the next document has committed.
        emit_to_webview(page, "printContentResponse", json{{"id", "7"}});
        ASSERT_TRUE(page.open(c.trusted ? pos_page : outside_page, c.address));
        page.run_queued();
        const json report = page.value_of("window.report()");
        if (c.trusted) {
            EXPECT_EQ(report, (json{{"bridge", true}, {"heard", {json{{"id", "7"}}}}}));
            continue;
        }
        EXPECT_EQ(report["bridge"], false) << report.dump();
        EXPECT_EQ(report["href"], c.address) << report.dump();
        EXPECT_EQ(report["tries"], json::array()) << "the page changed its own location";
        EXPECT_EQ(report["heard"], json::array()) << report.dump();
        // The bare call reaches the page's emitter, or this case could not tell.
        page.run(build_emit_script("printContentResponse", json{{"id", "8"}}));
        EXPECT_EQ(page.value_of("window.report()")["heard"],
                  json::array({json::array({"printContentResponse", json{{"id", "8"}}})}));
    }
}

}  // namespace
}  // namespace tabro::bridge
