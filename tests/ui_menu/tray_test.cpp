// The tray: its menu, the stored status line and its texts, and its events going through the
// application menu's one handler.

#include <gtest/gtest.h>


#include "state/app_state.hpp"
#include "support/fake_app.hpp"
#include "ui/app_menu.hpp"
#include "ui/tray.hpp"
#include "ui_menu/fake_menus.hpp"

namespace tabro::ui {
namespace {

using framework::MenuItem;
using test::FakeApp;
using test::FakeMenus;

// Each test gets a fresh FakeMenus and AppState, both registered with the app before the test
// runs; build_tray finds them there, and TrayBuild shows what it reports when one is missing.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered under the framework::Menus interface, the type by which build_tray looks the
        // menus up.
        app.manage<framework::Menus>(menus);
        app.manage(state);
    }

    std::string status_text()
    {
        // The lock's guard is a temporary that ends with this statement, so only a copy of the
        // pointer is kept and the lock is free again before the cast.
        auto item = *state->tray_status_item.lock();
        // The cast relies on FakeMenus making its text items as FakeTextItem; "(none)" tells a
        // missing item apart from an empty text.
        return item ? std::static_pointer_cast<test::FakeTextItem>(item)->text : "(none)";
    }
    void connect_link(bool connected)
    {
        // Each call puts in a new link, replacing any earlier one, then sets its flag under the
        // link's own lock.
        state->mqtt_link.link = std::make_unique<mqtt::MqttLink>();
        *state->mqtt_link.link->connected->lock() = connected;
    }

    FakeApp app;
    std::shared_ptr<FakeMenus> menus = std::make_shared<FakeMenus>();
    std::shared_ptr<state::AppState> state =
        std::make_shared<state::AppState>(config::default_settings(), "id", nullptr);
};

TEST_F(TrayTest, BuildsTheIconWithItsFiveItemsAndKeepsTheStatusLine)
{
    // nullopt means success; a failure comes back as its message.
    ASSERT_EQ(build_tray(app), std::nullopt);
    ASSERT_EQ(menus->trays.size(), 1u);
    const auto& options = menus->trays[0]->options;
    EXPECT_EQ(options.id, "main");
    EXPECT_EQ(options.title, "Tabro");
    EXPECT_TRUE(options.with_app_icon);

    struct Expected {
        MenuItem::Kind kind;
        std::string id;
        std::string text;
        bool enabled;
    };
    // The status line is the first item and the only disabled one.
    const std::vector<Expected> expected = {
        {MenuItem::Kind::text, "status", "Orders: connecting\xE2\x80\xA6", false},
        {MenuItem::Kind::text, "show", "Open Tabro", true},
        {MenuItem::Kind::separator, "", "", true},
        {MenuItem::Kind::text, "settings", "Settings\xE2\x80\xA6", true},
        {MenuItem::Kind::text, "quit", "Quit Tabro", true},
    };
    ASSERT_EQ(options.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(options.items[i].kind, expected[i].kind);
        EXPECT_EQ(options.items[i].id, expected[i].id);
        EXPECT_EQ(options.items[i].text, expected[i].text);
        EXPECT_EQ(options.items[i].enabled, expected[i].enabled);
        // No tray item carries an accelerator.
        EXPECT_EQ(options.items[i].accelerator, "");
    }

    // The stored handle is the menu's own status item.
    EXPECT_EQ(*state->tray_status_item.lock(), menus->trays[0]->items.at("status"));
    EXPECT_EQ(status_text(), "Orders: connecting\xE2\x80\xA6");
    // The tray registers no menu handler of its own.
    EXPECT_EQ(menus->registrations, 0);
}

// Each step adds one missing piece, so the three messages also show the order of the checks: the
// state, then the menus, then the tray itself.
TEST(TrayBuild, FailuresAreReportedAndStoreNothing)
{
    FakeApp app;
    EXPECT_EQ(build_tray(app), std::optional<std::string>("the application state is not registered"));
    auto state = std::make_shared<state::AppState>(config::default_settings(), "id", nullptr);
    app.manage(state);
    EXPECT_EQ(build_tray(app), std::optional<std::string>("the application has no menus"));
    auto menus = std::make_shared<FakeMenus>();
    menus->fail_tray = true;
    app.manage<framework::Menus>(menus);
    EXPECT_EQ(build_tray(app), std::optional<std::string>("tray refused"));
    // A refused tray leaves the state without a status item.
    EXPECT_EQ(*state->tray_status_item.lock(), nullptr);
}

TEST_F(TrayTest, StatusLineFollowsTheOrderLinkAndNeverReturnsToConnecting)
{
    set_tray_order_status(app);  // before the tray exists: nothing to change, no failure
    ASSERT_EQ(build_tray(app), std::nullopt);

    // The first update after the build replaces the connecting text; with no link at all the line
    // reads not connected.
    set_tray_order_status(app);  // no link yet
    EXPECT_EQ(status_text(), "Orders: not connected");
    connect_link(true);
    set_tray_order_status(app);
    EXPECT_EQ(status_text(), "Orders: connected");
    connect_link(false);
    set_tray_order_status(app);
    EXPECT_EQ(status_text(), "Orders: not connected");

    // While another task holds the link's lock, the link reads as not connected.
    connect_link(true);
    // Holding the link's lock here shows the update does not wait for it.
    auto held = state->mqtt_link.lock.try_lock();
    ASSERT_TRUE(held);
    set_tray_order_status(app);
    EXPECT_EQ(status_text(), "Orders: not connected");
}

TEST_F(TrayTest, ABrokenStatusLockIsFatalForTheCaller)
{
    ASSERT_EQ(build_tray(app), std::nullopt);
    // The exception leaves this scope while the status lock's guard is held, and the next call
    // shows the lock is broken from then on.
    try {
        auto held = state->tray_status_item.lock();
        throw std::runtime_error("failure while held");
    } catch (const std::runtime_error&) {
    }
    // The broken lock reaches the caller as an exception instead of being passed over.
    EXPECT_THROW(set_tray_order_status(app), runtime::BrokenLock);
}

TEST_F(TrayTest, TrayItemsRunTheApplicationMenusHandlerOncePerClick)
{
    int focused = 0;
    MenuActions actions{.focus_main_window = [&](framework::App&) { ++focused; }};
    ASSERT_EQ(build_app_menu(app, actions), std::nullopt);
    ASSERT_EQ(build_tray(app), std::nullopt);
    // The single registration is the application menu's; the tray adds none.
    EXPECT_EQ(menus->registrations, 1);

    menus->click(app, "show");
    EXPECT_EQ(focused, 1);
    menus->click(app, "quit");
    // Quit exits with code 0, recorded by the fake app.
    EXPECT_EQ(app.exit_codes, std::vector<int>{0});
    // The status line has no action, should an event for it ever arrive.
    auto before = app.exit_codes;
    menus->click(app, "status");
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(app.exit_codes, before);
}

}  // namespace
}  // namespace tabro::ui
