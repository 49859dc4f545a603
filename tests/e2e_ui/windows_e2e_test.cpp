// The main, settings and pop-up windows with the real GTK backend under Xvfb: the page gets the
// window's sizes under the menu bar, a refused address is stopped before any request and
// handed to the default handler instead (by the settings window, to nobody), every
// window.open goes to the default handler, and without the engine's rules a refused address
// still never shows.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e_framework/loopback_http.hpp"
#include "framework/app_acl.hpp"
#include "framework/app_builder.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/webkit_window.hpp"
#include "framework/local_origin.hpp"
#include "framework/opener.hpp"
#include "state/app_state.hpp"
#include "ui/app_menu.hpp"
#include "ui/main_window.hpp"
#include "ui/order_popup.hpp"
#include "ui/settings_window.hpp"

namespace tabro::ui {
namespace {

using namespace std::chrono_literals;

class RecordingOpener final : public framework::Opener {
public:
    std::optional<std::string> open(const std::string& address) override
    {
        opened.push_back(address);  // called on the main thread, which the test runs on
        return std::nullopt;
    }
    std::vector<std::string> opened;
};

class WindowsE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto built = framework::AppBuilder(framework::gtk::backend())
                         .build(framework::Context{framework::AppInfo{"Tabro", "3.1.1", identifier},
                                                   framework::app_acl()});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<framework::Application>>(built))
            << std::get<std::string>(built);
        app = std::move(std::get<std::unique_ptr<framework::Application>>(built));
        app->manage<framework::Opener>(opener);
        app->manage(std::make_shared<state::AppState>(config::default_settings(), std::string(64, 'a'), nullptr));
        ASSERT_EQ(build_app_menu(*app), std::nullopt);
    }
    void TearDown() override
    {
        for (const auto& label : app->window_labels()) app->get_window(label)->close();
        EXPECT_TRUE(pump([&] { return app->window_labels().empty(); }));
    }

    static bool pump(const std::function<bool()>& done) { return framework::gtk::pump_until(done, 20s); }

    GtkWidget* view(const std::string& label)
    {
        auto window = std::static_pointer_cast<framework::gtk::WebkitWindow>(app->get_window(label));
        return window ? GTK_WIDGET(window->web_view()) : nullptr;
    }
    // The page's area once the window is on screen and laid out at `want`.
    std::pair<int, int> page_area(const std::string& label, std::pair<int, int> want)
    {
        GtkWidget* page = view(label);
        if (!page) return {0, 0};
        const auto area = [page] {
            return std::pair{gtk_widget_get_allocated_width(page), gtk_widget_get_allocated_height(page)};
        };
        pump([&] { return area() == want; });
        return area();
    }
    // Asks for a window far smaller than any minimum and gives back the page's area then.
    std::pair<int, int> squeezed_page_area(const std::string& label, std::pair<int, int> want)
    {
        gtk_window_resize(GTK_WINDOW(gtk_widget_get_toplevel(view(label))), 50, 50);
        return page_area(label, want);
    }

    // Waits until `server` got `count` requests for `path` in all.
    static bool requested(testing::LoopbackHttp& server, const std::string& path, std::size_t count)
    {
        return pump([&] {
            const auto all = server.requests();
            return static_cast<std::size_t>(std::count(all.begin(), all.end(), "GET " + path)) == count;
        });
    }

    std::string identifier = "com.tabro.desktop.test";  // names the app's cache folder
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::unique_ptr<framework::Application> app;
};

// The engine's navigation rules cannot be compiled: a file stands where their folder would be.
class WindowsWithoutEngineRulesE2e : public WindowsE2e {
protected:
    WindowsWithoutEngineRulesE2e()
    {
        identifier = "com.tabro.desktop.test-no-rules-" + std::to_string(::getpid());
        blocker = std::filesystem::path(g_get_user_cache_dir()) / identifier;
        std::filesystem::create_directories(blocker.parent_path());
        std::ofstream(blocker) << "not a folder";
    }
    ~WindowsWithoutEngineRulesE2e() override
    {
        std::error_code ignored;
        std::filesystem::remove(blocker, ignored);
    }

    std::filesystem::path blocker;
};

TEST_F(WindowsE2e, ThePageGetsTheWindowSizesBelowTheMenuBar)
{
    std::vector<std::string> args{"tabro", "--hidden"};  // not maximized
    ASSERT_EQ(build_main_window(*app, args), std::nullopt);
    app->get_window(main_window_label)->show();
    open_settings_window(*app);
    const std::string unreachable = testing::unreachable_origin();
    open_order_popup(*app, "Order", "https://" + unreachable.substr(7) + "/order", 450, 300, false);
    ASSERT_TRUE(view("popup-1"));

    EXPECT_EQ(page_area("main", {1280, 800}), std::pair(1280, 800));
    EXPECT_EQ(page_area("settings", {760, 780}), std::pair(760, 780));
    EXPECT_EQ(page_area("popup-1", {450, 300}), std::pair(450, 300));
    EXPECT_EQ(squeezed_page_area("main", {900, 600}), std::pair(900, 600));
    EXPECT_EQ(squeezed_page_area("settings", {560, 500}), std::pair(560, 500));
}

TEST_F(WindowsE2e, ARefusedAddressIsNeverRequestedAndGoesOutsideFromTheMainWindowAndPopUps)
{
    testing::LoopbackHttp outside;  // plain http on loopback: never an address of the POS
    outside.page("/frame.html", "<p>frame</p>");
    std::vector<std::string> args{"tabro"};
    ASSERT_EQ(build_main_window(*app, args), std::nullopt);
    const std::string popup_home = testing::unreachable_origin();  // https on it never answers
    open_order_popup(*app, "Order", "https://" + popup_home.substr(7) + "/order", 450, 300, false);
    open_settings_window(*app);

    const struct {
        const char* label;
        std::string host;    // of the refused addresses
        bool hands_outside;  // the settings window opens nothing
    } windows[] = {
        {"main", "127.0.0.1", true},
        {"popup-1", "localhost", true},  // another host than the pop-up's own
        {"settings", "127.0.0.1", false},
    };
    int frames = 0;
    for (const auto& w : windows) {
        SCOPED_TRACE(w.label);
        const std::string out = outside.origin(w.host);
        const std::string unreachable = testing::unreachable_origin(w.host) + "/gone";
        auto window = app->get_window(w.label);
        ASSERT_TRUE(window);
        if (std::string(w.label) != "settings") {
            // A page of their own with a frame on the refused origin, which loads as usual.
            window->navigate("data:text/html,<iframe src='" + out + "/frame.html'></iframe>");
            ASSERT_TRUE(pump([&] { return outside.requests().size() == static_cast<std::size_t>(frames + 1); }));
            ++frames;
        }
        const auto element = [](const std::string& tag, const std::string& attributes, const std::string& then) {
            return "var e = document.createElement('" + tag + "');" + attributes + "document.body.appendChild(e);" + then;
        };
        const struct {
            const char* name;
            std::string script;
            std::string opened;
        } cases[] = {
            {"link", element("a", "e.href = '" + out + "/link.html';", "e.click()"), out + "/link.html"},
            {"form GET", element("form", "e.action = '" + out + "/get.html';", "e.submit()"), out + "/get.html?"},
            {"form POST", element("form", "e.method = 'post'; e.action = '" + out + "/post.html';", "e.submit()"),
             out + "/post.html"},
            {"script", "location.href = '" + out + "/script.html'", out + "/script.html"},
            {"unreachable", "location.href = '" + unreachable + "'", unreachable},
            {"look-alike host", "location.href = 'https://eviltabropos.example/'", "https://eviltabropos.example/"},
            {"mailto", "location.href = 'mailto:shop@tabropos.example'", "mailto:shop@tabropos.example"},
        };
        const std::string shown = window->current_url().value_or("");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            opener->opened.clear();
            window->eval(c.script);
            if (w.hands_outside) {
                ASSERT_TRUE(pump([&] { return !opener->opened.empty(); }));
            }
            framework::gtk::pump_until([] { return false; }, 200ms);
            EXPECT_EQ(opener->opened,
                      w.hands_outside ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
        }
        EXPECT_EQ(window->current_url(), shown);
    }
    // Nothing but the frames reached the refused origin: not even a connection made ahead.
    EXPECT_EQ(outside.requests(), std::vector<std::string>(frames, "GET /frame.html"));
    EXPECT_EQ(outside.connections(), frames);
}

TEST_F(WindowsE2e, EveryWindowOpenGoesOutsideOnceAndOpensNoWindow)
{
    // With a click, from a timer, and after an awaited call: none of them is held back, none
    // goes outside twice, and no window opens for any.
    testing::LoopbackHttp outside;
    outside.page("/frame.html", "<p>frame</p>");
    outside.page("/data", "{}");
    const std::string out = outside.origin();
    std::vector<std::string> args{"tabro"};
    ASSERT_EQ(build_main_window(*app, args), std::nullopt);
    open_order_popup(*app, "Order", "https://" + testing::unreachable_origin().substr(7) + "/order", 450, 300, false);
    ASSERT_TRUE(app->get_window("popup-1"));
    const auto labels = app->window_labels();

    const struct {
        const char* name;
        std::string page;   // before a frame whose request tells that the page is there
        std::string click;  // run once it is there
        std::string opened;
    } cases[] = {
        {"click", "<button id='b' onclick=\"window.open('" + out + "/click.html')\">pay</button>",
         "document.getElementById('b').click()", out + "/click.html"},
        {"timer", "<script>setTimeout(() => window.open('" + out + "/timer.html'), 50)</script>", "",
         out + "/timer.html"},
        {"after an awaited fetch",
         "<script>(async () => { await fetch('" + out + "/data', {mode: 'no-cors'}); window.open('" + out
             + "/fetched.html', '_blank'); })()</script>",
         "", out + "/fetched.html"},
    };
    std::size_t frames = 0;
    for (const char* label : {"main", "popup-1"}) {
        SCOPED_TRACE(label);
        auto window = app->get_window(label);
        ASSERT_TRUE(window);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            opener->opened.clear();
            window->navigate("data:text/html," + c.page + "<iframe src='" + out + "/frame.html'></iframe>");
            ASSERT_TRUE(requested(outside, "/frame.html", ++frames));
            if (!c.click.empty()) window->eval(c.click);
            ASSERT_TRUE(pump([&] { return !opener->opened.empty(); }));
            framework::gtk::pump_until([] { return false; }, 300ms);
            EXPECT_EQ(opener->opened, std::vector<std::string>{c.opened});
            EXPECT_EQ(app->window_labels(), labels);
        }
    }
    EXPECT_TRUE(requested(outside, "/data", 2));
}

TEST_F(WindowsWithoutEngineRulesE2e, ARefusedAddressNeverShowsGoesOutsideOnceAndReloadStillWorks)
{
    testing::LoopbackHttp outside;
    outside.page("/answer.html", "<p>outside</p>");
    const std::string gone = testing::unreachable_origin("localhost") + "/gone";
    outside.redirect("/hop", gone);
    std::vector<std::string> args{"tabro"};
    ASSERT_EQ(build_main_window(*app, args), std::nullopt);
    open_order_popup(*app, "Order", "https://" + testing::unreachable_origin().substr(7) + "/order", 450, 300, false);

    const struct {
        const char* label;
        std::string page;  // one the window may show
        std::string host;  // of the refused addresses: for the pop-up, another than its own
    } windows[] = {
        {"main", framework::local_url("settings.html"), "127.0.0.1"},
        {"popup-1", "data:text/html,<title>Order</title>", "localhost"},
    };
    std::size_t answered = 0;
    for (const auto& w : windows) {
        SCOPED_TRACE(w.label);
        auto window = app->get_window(w.label);
        ASSERT_TRUE(window);
        window->navigate(w.page);
        ASSERT_TRUE(pump([&] { return window->current_url().value_or("").starts_with(w.page.substr(0, 8)); }));
        const std::string shown = window->current_url().value_or("");
        const std::string no_listener = testing::unreachable_origin(w.host) + "/gone";
        const struct {
            const char* name;
            std::string address;
            std::string opened;
        } cases[] = {
            {"no listener", no_listener, no_listener},
            // Requested once before it is refused: the engine's rules are not in force.
            {"answers", outside.origin(w.host) + "/answer.html", outside.origin(w.host) + "/answer.html"},
            // For the pop-up, from its own host.
            {"redirected to no listener", outside.origin() + "/hop", gone},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            opener->opened.clear();
            window->eval("location.href = '" + c.address + "'");
            ASSERT_TRUE(pump([&] { return !opener->opened.empty(); }));
            framework::gtk::pump_until([] { return false; }, 300ms);
            EXPECT_EQ(opener->opened, std::vector<std::string>{c.opened});
            EXPECT_EQ(window->current_url(), shown);
        }
        ++answered;
        EXPECT_TRUE(requested(outside, "/answer.html", answered));
        EXPECT_TRUE(requested(outside, "/hop", answered));
    }

    // Reload brings back a fresh copy of the page (its title no longer the one set here), not
    // an error page of a refused address.
    const auto title = [page = WEBKIT_WEB_VIEW(view("main"))] {
        const char* text = webkit_web_view_get_title(page);
        return std::string(text ? text : "");
    };
    app->get_window("main")->eval("document.title = 'before reload'");
    ASSERT_TRUE(pump([&] { return title() == "before reload"; }));
    reload_main_window(*app);
    EXPECT_TRUE(pump([&] { return title() == "Tabro settings"; })) << title();
    EXPECT_EQ(app->get_window("main")->current_url(), framework::local_url("settings.html"));
}

}  // namespace
}  // namespace tabro::ui
