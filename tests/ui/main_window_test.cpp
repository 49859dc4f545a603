/*
 * Tests how build_main_window sets up the main window on a fake app, and what the callbacks it
 * installs do. The options fix the start address, sizes and bridge script, along with the
 * navigation, new-window and page-load handlers. Later tests call those handlers directly, or
 * through navigation_filter, to check which addresses stay in the window and which go to the
 * default handler through the fake opener. Other tests check when the deviceOnline event is sent,
 * and cover start-up flags, the saved zoom, a second start and reload.
 */
#include "ui/main_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bridge/bridge_script.hpp"
#include "bridge/trusted_document.hpp"
#include "support/engine_filters.hpp"
#include "ui/main_navigation.hpp"
#include "ui_fixture.hpp"

namespace tabro::ui {
namespace {

using framework::NavigationDecision;
using framework::PageLoad;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MainWindow : public test::UiTest {
protected:
    // Builds from the given arguments and returns the main window. The default has no --hidden, so
    // the window is shown.
    std::shared_ptr<test::FakeWindow> build(std::vector<std::string> args = {"/usr/bin/tabro"})
    {
        auto error = build_main_window(app, args);
        EXPECT_FALSE(error) << *error;
        return window("main");
    }
};

TEST_F(MainWindow, IsBuiltHiddenWithItsPageSizesAndBridgeScript)
{
    // The create must succeed here, and --hidden makes the options ask for a window that is not
    // visible.
    app.fail_next_create = false;
    std::vector<std::string> args{"/usr/bin/tabro", "--hidden"};
    ASSERT_FALSE(build_main_window(app, args));
    auto main = window("main");
    ASSERT_TRUE(main);
    const auto& o = main->options;
    EXPECT_EQ(o.url, "tabro://localhost/index.html");
    EXPECT_EQ(o.title, "Tabro");
    EXPECT_EQ(o.inner_size.width, 1280);
    EXPECT_EQ(o.inner_size.height, 800);
    ASSERT_TRUE(o.min_inner_size);
    EXPECT_EQ(o.min_inner_size->width, 900);
    EXPECT_EQ(o.min_inner_size->height, 600);
    EXPECT_FALSE(o.visible);
    EXPECT_FALSE(o.always_on_top);
    // The init script must equal the bridge script rendered for this version string.
    EXPECT_EQ(o.init_script, bridge::render_bridge_script("3.1.1"));
    EXPECT_TRUE(o.on_navigation && o.on_new_window && o.on_page_load);
}

TEST_F(MainWindow, BuildFailureIsReturnedAndNothingElseRuns)
{
    state->settings.lock()->zoom = 1.5;
    // The zoom set here must never reach a window, because a failed create returns its error
    // before anything else runs.
    app.fail_next_create = true;
    std::vector<std::string> args{"/usr/bin/tabro"};
    EXPECT_EQ(build_main_window(app, args), "window could not be built");
    EXPECT_FALSE(window("main"));
}

// starts_hidden matches only an argument exactly equal to --hidden, in any position including the
// first. A different case, a suffix, leading space or a single dash all fail to match.
TEST_F(MainWindow, HiddenStartOnlyForTheExactWord)
{
    const struct {
        std::vector<std::string> args;
        bool hidden;
    } cases[] = {
        {{"/usr/bin/tabro"}, false},
        {{"/usr/bin/tabro", "--hidden"}, true},
        {{"/usr/bin/tabro", "--other", "--hidden"}, true},
        {{"--hidden"}, true},  // the program path counts too
        {{"/usr/bin/tabro", "--HIDDEN"}, false},
        {{"/usr/bin/tabro", "--hidden=1"}, false},
        {{"/usr/bin/tabro", " --hidden"}, false},
        {{"/usr/bin/tabro", "-hidden"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(starts_hidden(c.args), c.hidden);
        // A fresh app for each row keeps one build's recorded calls apart from the next.
        test::FakeApp fresh;
        ASSERT_FALSE(build_main_window(fresh, c.args));
        auto main = fresh.fake_window("main");
        if (c.hidden) {
            EXPECT_THAT(main->calls, IsEmpty());
            EXPECT_FALSE(main->visible);
        } else {
            // Shown maximized, never asked to take the focus.
            EXPECT_THAT(main->calls, ElementsAre("maximize", "show"));
        }
    }
}

// A saved zoom is applied only when it is finite and far enough from 1, in both shown and hidden
// starts. A difference of 0.005 either way is ignored while 0.01 is applied, and NaN and infinity
// are never applied.
TEST_F(MainWindow, SavedZoomIsAppliedOnlyWhenItDiffersFromOne)
{
    const struct {
        double zoom;
        bool applied;
    } cases[] = {
        {1.0, false},   {1.005, false}, {0.995, false}, {1.01, true}, {0.99, true},
        {1.02, true},   {0.9, true},    {2.5, true},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (bool hidden : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.zoom << (hidden ? " hidden" : " shown"));
            test::FakeApp fresh;
            // Each row builds its own state holding the zoom under test, in place of the fixture's
            // settings.
            auto st = std::make_shared<state::AppState>(config::default_settings(), test::test_machine_id, nullptr);
            st->settings.lock()->zoom = c.zoom;
            fresh.manage(st);
            std::vector<std::string> args{"/usr/bin/tabro"};
            if (hidden) args.push_back("--hidden");
            ASSERT_FALSE(build_main_window(fresh, args));
            auto main = fresh.fake_window("main");
            if (c.applied) {
                ASSERT_TRUE(main->zoom);
                EXPECT_EQ(*main->zoom, c.zoom);
            } else {
                EXPECT_FALSE(main->zoom);
            }
        }
    }
}

TEST_F(MainWindow, NavigationRules)
{
    const struct {
        const char* url;
        bool allowed;
        const char* opened;  // what reaches the default handler, if anything
    } cases[] = {
        {"data:text/html,<p>hi</p>", true, nullptr},
        {"blob:https://app.tabropos.example/0f0e", true, nullptr},
        {"tabro://localhost/index.html", true, nullptr},
        {"TABRO://LOCALHOST/settings.html", true, nullptr},
        {"tabro://elsewhere/index.html", true, nullptr},  // our scheme serves nothing but our pages
        {"about:blank", true, nullptr},
        {"https://tabropos.example/", true, nullptr},
        {"https://app.tabropos.example/pos?table=4#x", true, nullptr},
        {"https://a.b.app.tabropos.example:8443/", true, nullptr},
        {"HTTPS://APP.TabroPos.Example/", true, nullptr},
        {"https://myshop.firebaseapp.com/__/auth/handler", true, nullptr},
        {"https://accounts.google.com/o/oauth2/auth", true, nullptr},
        {"https://apis.google.com/js/api.js", true, nullptr},
        // Our local host under another scheme is somebody else's page.
        {"http://localhost:8080/index.html", false, "http://localhost:8080/index.html"},
        {"https://localhost/", false, "https://localhost/"},
        {"http://tabro.localhost/", false, "http://tabro.localhost/"},
        {"http://app.tabropos.example/pos", false, "http://app.tabropos.example/pos"},
        {"https://eviltabropos.example/", false, "https://eviltabropos.example/"},
        {"https://app.tabropos.example.evil.example/", false, "https://app.tabropos.example.evil.example/"},
        {"https://tabropos.example./", false, "https://tabropos.example./"},
        {"https://firebaseapp.com/", false, "https://firebaseapp.com/"},
        {"https://x.firebaseapp.com.evil.example/", false, "https://x.firebaseapp.com.evil.example/"},
        {"http://myshop.firebaseapp.com/", false, "http://myshop.firebaseapp.com/"},
        {"https://evil.accounts.google.com/", false, "https://evil.accounts.google.com/"},
        {"https://accounts.google.com.evil.example/", false, "https://accounts.google.com.evil.example/"},
        {"http://accounts.google.com/", false, "http://accounts.google.com/"},
        {"https://apis.google.com.evil.example/", false, "https://apis.google.com.evil.example/"},
        {"https://example.org", false, "https://example.org/"},
        {"mailto:shop@example.org", false, "mailto:shop@example.org"},
        {"tel:+3212345678", false, "tel:+3212345678"},
        {"file:///etc/passwd", false, nullptr},
        {"javascript:alert(1)", false, nullptr},
        {"ftp://files.example.org/", false, nullptr},
        {"not an address", false, nullptr},
        {"", false, nullptr},
    };
    // The window's engine is given the same rules: it stops what they refuse before any request.
    const auto allowed_top_level = build()->options.allowed_top_level;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Clearing the opener for each row ties every handed-out address to its own case.
        opener->opened.clear();
        // The engine's allow list and the navigation callback are checked separately, so the two
        // must agree on every row.
        EXPECT_EQ(test::engine_lets_through(allowed_top_level, c.url), c.allowed);
        EXPECT_EQ(navigation_filter(app, c.url), c.allowed ? NavigationDecision::allow : NavigationDecision::refuse);
        if (c.opened)
            EXPECT_THAT(opener->opened, ElementsAre(c.opened));
        else
            EXPECT_THAT(opener->opened, IsEmpty());
    }
}

// A failed hand-off still refuses the navigation, so the window never loads the outside page
// itself.
TEST_F(MainWindow, NavigationIsRefusedWhenTheDefaultHandlerFails)
{
    opener->error = "no browser";
    EXPECT_EQ(navigation_filter(app, "https://example.org/"), NavigationDecision::refuse);
    EXPECT_THAT(opener->opened, ElementsAre("https://example.org/"));
}

// on_new_window never creates a window. It hands openable links to the default handler, even one
// on the app's own domain, and drops the file address, so created still lists only main.
TEST_F(MainWindow, NewWindowRequestsAlwaysGoOutside)
{
    auto main = build();
    main->options.on_new_window("https://app.tabropos.example/report");
    main->options.on_new_window("mailto:x@example.org");
    main->options.on_new_window("file:///etc/passwd");
    EXPECT_THAT(opener->opened, ElementsAre("https://app.tabropos.example/report", "mailto:x@example.org"));
    EXPECT_THAT(app.created, ElementsAre("main"));
}

// deviceOnline is sent only on a finished load of an https page on the app domain. It is wrapped
// so that it runs only in a trusted document. The local app page, plain http, another host, a
// started load and an unreadable address send nothing.
TEST_F(MainWindow, DeviceOnlineOnlyForFinishedLoadsOfTrustedPages)
{
    auto main = build();
    const std::string emitted = bridge::only_in_trusted_document(
        "window.__tbEmit&&window.__tbEmit(\"deviceOnline\",\"" + test::test_machine_id + "\")");
    const struct {
        std::optional<std::string> address;
        PageLoad::Phase phase;
        bool delivered;
    } cases[] = {
        {"tabro://localhost/index.html", PageLoad::Phase::finished, false},
        {"https://app.tabropos.example/pos", PageLoad::Phase::started, false},
        {"https://app.tabropos.example/pos", PageLoad::Phase::finished, true},
        {"http://app.tabropos.example/pos", PageLoad::Phase::finished, false},
        {"https://example.org/", PageLoad::Phase::finished, false},
        {std::nullopt, PageLoad::Phase::finished, false},  // the address cannot be read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.value_or("(unreadable)"));
        main->scripts.clear();
        main->address = c.address;
        main->options.on_page_load(*main, PageLoad{c.phase, c.address.value_or("")});
        if (c.delivered)
            EXPECT_THAT(main->scripts, ElementsAre(emitted));
        else
            EXPECT_THAT(main->scripts, IsEmpty());
    }
}

TEST_F(MainWindow, SecondStartRestoresShowsAndFocusesInThatOrder)
{
    // Before the window exists a second start does nothing. Afterwards it unminimizes, shows and
    // focuses, in that order, whatever the second start's arguments and working folder are.
    on_second_instance(app, {"/usr/bin/tabro"}, "/");  // no window yet: nothing happens
    auto main = build({"/usr/bin/tabro", "--hidden"});
    on_second_instance(app, {"/usr/bin/tabro", "--hidden"}, "/tmp");
    EXPECT_THAT(main->calls, ElementsAre("unminimize", "show", "focus"));
    EXPECT_TRUE(main->visible);
}

TEST_F(MainWindow, ReloadReachesOnlyTheMainWindow)
{
    // Reload reaches only the window labelled main and does nothing before that window exists.
    reload_main_window(app);  // no window: nothing
    auto main = build({"--hidden"});
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<framework::Window>>(
        app.create_window({.label = "popup-1", .url = "https://x.example/"})));
    reload_main_window(app);
    EXPECT_THAT(main->calls, ElementsAre("reload"));
    EXPECT_THAT(window("popup-1")->calls, IsEmpty());
}

}  // namespace
}  // namespace tabro::ui
