/*
 * Tests open_settings_window and the settings navigation filter. The first call builds one window
 * with a fixed local page, title, size, minimum size and navigation handler. Later calls only show
 * and focus that window until it is closed, and concurrent calls also end with a single window.
 * The tests also check that a failed build is logged at ERROR, and that the engine-level filter
 * agrees with settings_navigation_filter without sending anything to the opener.
 */
#include "ui/settings_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/engine_filters.hpp"
#include "ui_fixture.hpp"

namespace tabro::ui {
namespace {

using framework::NavigationDecision;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using SettingsWindow = test::UiTest;

TEST_F(SettingsWindow, OpensOnceThenOnlyShowsAndFocuses)
{
    open_settings_window(app);
    auto settings = window("settings");
    ASSERT_TRUE(settings);
    const auto& o = settings->options;
    EXPECT_EQ(o.url, "tabro://localhost/settings.html");
    EXPECT_EQ(o.title, "Tabro settings");
    EXPECT_EQ(o.inner_size.width, 760);
    EXPECT_EQ(o.inner_size.height, 780);
    ASSERT_TRUE(o.min_inner_size);
    EXPECT_EQ(o.min_inner_size->width, 560);
    EXPECT_EQ(o.min_inner_size->height, 500);
    EXPECT_TRUE(o.visible);
    // Unlike pop-ups, the settings page gets no bridge script and no new-window handler.
    EXPECT_TRUE(o.init_script.empty());
    EXPECT_TRUE(o.on_navigation);
    EXPECT_FALSE(o.on_new_window);

    // A second request finds the open window, so nothing is built or reloaded, only show then
    // focus are called, and nothing is logged.
    open_settings_window(app);
    EXPECT_THAT(app.created, ElementsAre("settings"));
    EXPECT_THAT(settings->calls, ElementsAre("show", "focus"));  // not reloaded
    EXPECT_THAT(logs.lines(), IsEmpty());

    // Closed by the user: the next request builds a fresh window.
    settings->close();
    // Once closed, the label is free again, so a new FakeWindow object is built and the old
    // pointer no longer matches.
    open_settings_window(app);
    EXPECT_THAT(app.created, ElementsAre("settings", "settings"));
    EXPECT_NE(window("settings"), settings);
}

TEST_F(SettingsWindow, RequestsFromManyThreadsGiveOneWindow)
{
    std::vector<std::thread> threads;
    // Eight simultaneous requests still produce exactly one build, so the look-up and the build
    // cannot interleave between callers.
    for (int i = 0; i < 8; ++i) threads.emplace_back([this] { open_settings_window(app); });
    for (auto& t : threads) t.join();
    EXPECT_THAT(app.created, ElementsAre("settings"));
    EXPECT_THAT(app.window_labels(), ElementsAre("settings"));
}

TEST_F(SettingsWindow, FailedBuildIsLoggedAsAnError)
{
    // The forced build failure leaves no window registered and writes exactly one ERROR line.
    app.fail_next_create = true;
    open_settings_window(app);
    EXPECT_FALSE(window("settings"));
    auto lines = logs.lines_ending("settings window: window could not be built");
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_THAT(lines[0], HasSubstr("[tabro_desktop_lib::ui][ERROR]"));
}

TEST_F(SettingsWindow, NavigationStaysOnOurPages)
{
    // Any address in the app's own scheme is allowed, with scheme and host matched
    // case-insensitively and the host not compared, and about:blank is allowed too. Web pages,
    // localhost over http or https, data, mailto, file and empty addresses are refused.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"tabro://localhost/settings.html", true},
        {"tabro://localhost/index.html#x", true},
        {"Tabro://LocalHost/settings.html", true},
        {"tabro://other/settings.html", true},
        {"about:blank", true},
        {"https://tabropos.example/", false},
        {"https://app.tabropos.example/pos", false},
        {"http://localhost/settings.html", false},
        {"https://localhost:8443/", false},
        {"http://localhost.example/", false},
        {"data:text/html,x", false},
        {"mailto:help@tabropos.example", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    open_settings_window(app);
    ASSERT_TRUE(window("settings"));
    const auto allowed_top_level = window("settings")->options.allowed_top_level;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(test::engine_lets_through(allowed_top_level, c.url), c.allowed);
        EXPECT_EQ(settings_navigation_filter(c.url), c.allowed ? NavigationDecision::allow : NavigationDecision::refuse);
    }
    // Unlike the pop-up, refused addresses are never handed to the opener.
    EXPECT_THAT(opener->opened, IsEmpty());  // nothing opens outside
}

}  // namespace
}  // namespace tabro::ui
