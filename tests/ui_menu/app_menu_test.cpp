// The application menu: its layout, and what each item does to the main window, the settings
// file and the program, through the one registered handler.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "config/builtin.hpp"
#include "config/settings_file.hpp"
#include "framework/local_origin.hpp"
#include "state/app_state.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_app.hpp"
#include "support/temp_folder.hpp"
#include "ui/app_menu.hpp"
#include "ui_menu/fake_menus.hpp"

namespace tabro::ui {
namespace {

using framework::MenuItem;
using test::FakeApp;
using test::FakeMenus;
using test::FakeWindow;

// A page on the app host; the route items accept it as the main window's address.
constexpr const char* pos_page = "https://app.tabropos.example/entity/dashboard";

// The menu's view of the windows and the system, recorded.
struct ActionLog {
    // Guards calls because the settings action runs on a run-time worker while the test thread
    // reads the log.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Fulfilled with the id of the thread that ran the settings action, so a test can compare it
    // with its own.
    std::promise<std::thread::id> settings_opened;

    void add(std::string call)
    {
        std::lock_guard g(mutex);
        calls.push_back(std::move(call));
    }
    // Returns and empties the list, so each check sees only the calls made since the previous one.
    std::vector<std::string> taken()
    {
        std::lock_guard g(mutex);
        return std::exchange(calls, {});
    }
};

class AppMenuTest : public ::testing::Test {
protected:
    // Installs the menu before every test; build_app_menu reports success with nullopt.
    void SetUp() override
    {
        app.manage<framework::Menus>(menus);
        app.manage(state);
        app.manage(runtime);
        ASSERT_EQ(build_app_menu(app, actions()), std::nullopt);
    }

    MenuActions actions()
    {
        // Copies the shared pointer so the lambdas keep the log alive on their own; each action
        // only records what it was asked to do.
        auto log = this->log;
        return MenuActions{
            .focus_main_window = [log](framework::App&) { log->add("focus"); },
            .reload_main_window = [log](framework::App&) { log->add("reload"); },
            .open_settings_window =
                [log](framework::App&) {
                    log->add("settings");
                    log->settings_opened.set_value(std::this_thread::get_id());
                },
            .open_external_link =
                [log](framework::App&, std::string_view url) {
                    log->add("link " + std::string(url));
                    return std::optional<std::string>("refused");  // an error is dropped
                },
        };
    }

    std::shared_ptr<FakeWindow> open_main(std::optional<std::string> address)
    {
        // The fake's address field, set after creation, is what the menu reads as the current
        // page; nullopt makes the address unreadable.
        auto result = app.create_window({.label = "main", .url = address.value_or("")});
        auto window = app.fake_window("main");
        window->address = std::move(address);
        return window;
    }

    void click(const std::string& id) { menus->click(app, id); }
    // Reads the in-memory factor under the settings lock.
    double zoom() { return state->settings.lock()->zoom; }
    std::optional<double> saved_zoom()
    {
        // An absent file means nothing was saved since it was last removed, which lets a test tell
        // whether a click wrote the file.
        if (!std::filesystem::exists(settings_path)) return std::nullopt;
        return config::load_settings(settings_path).settings.zoom;
    }

    test::TempFolder folder;
    std::filesystem::path settings_path = folder / "settings.json";
    FakeApp app;
    std::shared_ptr<FakeMenus> menus = std::make_shared<FakeMenus>();
    std::shared_ptr<config::SettingsFile> settings_file = std::make_shared<config::SettingsFile>(settings_path);
    std::shared_ptr<state::AppState> state = std::make_shared<state::AppState>(
        config::default_settings(), "id", std::make_shared<telemetry::HttpClient>("test"), settings_file);
    std::shared_ptr<runtime::Runtime> runtime = std::make_shared<runtime::Runtime>(1, 1);
    std::shared_ptr<ActionLog> log = std::make_shared<ActionLog>();
};

struct Row {
    std::string id;
    std::string text;  // empty: a separator or a predefined edit item
};

// Flattens a submenu into id/text rows. It also checks that text items are enabled and have no
// accelerator, writes separators as "-", and names edit items by indexing names with the enum
// value, so names must follow the enum's order.
std::vector<Row> rows(const framework::Submenu& submenu)
{
    std::vector<Row> out;
    for (const auto& item : submenu.items) {
        if (item.kind == MenuItem::Kind::text) {
            EXPECT_TRUE(item.enabled) << item.id;
            EXPECT_EQ(item.accelerator, "") << item.id;
            out.push_back({item.id, item.text});
        } else if (item.kind == MenuItem::Kind::separator) {
            out.push_back({"-", ""});
        } else {
            constexpr const char* names[] = {"undo", "redo", "cut", "copy", "paste", "select_all"};
            out.push_back({std::string("edit:") + names[static_cast<int>(item.edit)], ""});
        }
    }
    return out;
}

// Equality and PrintTo let EXPECT_EQ compare vectors of Row and print them readably on failure.
bool operator==(const Row& a, const Row& b) { return a.id == b.id && a.text == b.text; }
void PrintTo(const Row& row, std::ostream* os) { *os << row.id << " \"" << row.text << "\""; }

TEST_F(AppMenuTest, InstallsTheFourSubmenusAndRegistersOneHandler)
{
    // Exactly one menu is installed and one handler registered; every item goes through that
    // single handler.
    ASSERT_EQ(menus->installed.size(), 1u);
    EXPECT_EQ(menus->registrations, 1);
    const auto& menu = menus->installed[0];
    ASSERT_EQ(menu.submenus.size(), 4u);
    EXPECT_EQ(menu.submenus[0].title, "Tabro");
    EXPECT_EQ(menu.submenus[1].title, "Edit");
    EXPECT_EQ(menu.submenus[2].title, "View");
    EXPECT_EQ(menu.submenus[3].title, "Order");
    EXPECT_EQ(rows(menu.submenus[0]), (std::vector<Row>{{"settings", "Settings\xE2\x80\xA6"},
                                                        {"-", ""},
                                                        {"helpline", "Help guide"},
                                                        {"support", "Online support"},
                                                        {"-", ""},
                                                        {"hide", "Close window"},
                                                        {"quit", "Quit Tabro"}}));
    EXPECT_EQ(rows(menu.submenus[1]), (std::vector<Row>{{"edit:undo", ""},
                                                        {"edit:redo", ""},
                                                        {"-", ""},
                                                        {"edit:cut", ""},
                                                        {"edit:copy", ""},
                                                        {"edit:paste", ""},
                                                        {"edit:select_all", ""}}));
    EXPECT_EQ(rows(menu.submenus[2]), (std::vector<Row>{{"reload", "Reload"},
                                                        {"-", ""},
                                                        {"zoom_reset", "Actual size"},
                                                        {"zoom_in", "Zoom in"},
                                                        {"zoom_out", "Zoom out"},
                                                        {"-", ""},
                                                        {"fullscreen", "Full screen"},
                                                        {"devtools", "Developer tools"}}));
    EXPECT_EQ(rows(menu.submenus[3]), (std::vector<Row>{{"place_order", "Place order"},
                                                        {"current_order", "Current orders"},
                                                        {"order_history", "Order history"}}));
}

TEST(AppMenuBuild, AFailureToInstallRegistersNothing)
{
    FakeApp app;
    // With no Menus service the build reports an error; when set_app_menu refuses, the error is
    // returned and no handler is registered.
    EXPECT_EQ(build_app_menu(app, {}), std::optional<std::string>("the application has no menus"));

    auto menus = std::make_shared<FakeMenus>();
    menus->fail_set_menu = true;
    app.manage<framework::Menus>(menus);
    EXPECT_EQ(build_app_menu(app, {}), std::optional<std::string>("menu refused"));
    EXPECT_EQ(menus->registrations, 0);
}

TEST_F(AppMenuTest, ZoomStepsKeepTheFloatingPointSumsAndClampAtEachBound)
{
    auto main = open_main(pos_page);
    struct Step {
        const char* id;
        double expected;
    };
    // From 1.0 up to the upper bound and past it, then down to the lower bound and past it.
    const std::vector<Step> steps = {
        {"zoom_in", 1.1},
        {"zoom_in", 1.2000000000000002},
        {"zoom_in", 1.3000000000000003},
        {"zoom_in", 1.4000000000000004},
        {"zoom_in", 1.5000000000000004},
        {"zoom_in", 1.6000000000000005},
        {"zoom_in", 1.7000000000000006},
        {"zoom_in", 1.8000000000000007},
        {"zoom_in", 1.9000000000000008},
        {"zoom_in", 2.0},
        {"zoom_in", 2.0},
        {"zoom_reset", 1.0},
        {"zoom_reset", 1.0},
        {"zoom_out", 0.9},
        {"zoom_out", 0.8},
        {"zoom_out", 0.7000000000000001},
        {"zoom_out", 0.6000000000000001},
        {"zoom_out", 0.5000000000000001},
        {"zoom_out", 0.5},
        {"zoom_out", 0.5},
    };
    for (const auto& step : steps) {
        std::filesystem::remove(settings_path);  // every step writes the file, changed or not
        click(step.id);
        SCOPED_TRACE(step.id);
        // The in-memory factor, the saved file and the window's zoom must all agree after each
        // click.
        EXPECT_EQ(zoom(), step.expected);
        EXPECT_EQ(saved_zoom(), step.expected);
        EXPECT_EQ(main->zoom, step.expected);
    }
    // The file holds the factor in full, not rounded to one decimal place.
    click("zoom_reset");
    click("zoom_in");
    click("zoom_in");
    // The file keeps the factor's full digits; a rounded 1.2 would fail this search.
    EXPECT_NE(test::read_file(settings_path).find("\"zoom\": 1.2000000000000002"), std::string::npos)
        << test::read_file(settings_path);
}

TEST_F(AppMenuTest, AFactorOutsideTheBoundsIsPulledBackOnlyByTheStepTowardsIt)
{
    struct Case {
        double start;
        const char* id;
        double expected;
    };
    // A factor outside 0.5..2.0 is only moved by 0.1 when the step leads back towards the range:
    // 2.5 down gives 2.4 and 0.3 up gives 0.4. A step away lands on the nearer bound: 2.5 up gives
    // 2.0 and 0.3 down gives 0.5. EXPECT_DOUBLE_EQ is used because 2.5 - 0.1 is not exactly 2.4.
    const Case cases[] = {
        {2.5, "zoom_out", 2.4},
        {2.5, "zoom_in", 2.0},
        {0.3, "zoom_in", 0.4},
        {0.3, "zoom_out", 0.5},
    };
    for (const auto& c : cases) {
        state->settings.lock()->zoom = c.start;
        click(c.id);
        EXPECT_DOUBLE_EQ(zoom(), c.expected) << c.start << " " << c.id;
        EXPECT_EQ(saved_zoom(), zoom());
    }
}

TEST_F(AppMenuTest, ZoomIsStoredAndSavedWithoutAMainWindowAndKeptWhenTheSaveFails)
{
    // With no main window open, the click still updates the stored factor and the file.
    click("zoom_in");
    EXPECT_EQ(zoom(), 1.1);
    EXPECT_EQ(saved_zoom(), 1.1);

    // A settings file that cannot be written: the new factor is still used and applied.
    FakeApp other;
    auto other_menus = std::make_shared<FakeMenus>();
    // A settings file built with no path stands for one that cannot be written; this app also has
    // no run time registered.
    auto other_state = std::make_shared<state::AppState>(config::default_settings(), "id", nullptr,
                                                       std::make_shared<config::SettingsFile>(std::nullopt));
    other.manage<framework::Menus>(other_menus);
    other.manage(other_state);
    ASSERT_EQ(build_app_menu(other, actions()), std::nullopt);
    other.create_window({.label = "main", .url = pos_page});
    other_menus->click(other, "zoom_out");
    // The failed save does not undo the step: the state and the window still get 0.9.
    EXPECT_EQ(other_state->settings.lock()->zoom, 0.9);
    EXPECT_EQ(other.fake_window("main")->zoom, 0.9);
}

TEST_F(AppMenuTest, ABrokenSettingsLockIsFatalForTheZoomStep)
{
    try {
        // The settings guard is destroyed while the exception unwinds, which leaves the lock
        // marked broken.
        auto held = state->settings.lock();
        throw std::runtime_error("failure while held");
    } catch (const std::runtime_error&) {
    }
    // The next zoom click propagates runtime::BrokenLock out of the handler instead of using the
    // stored factor.
    EXPECT_THROW(click("zoom_in"), runtime::BrokenLock);
}

TEST_F(AppMenuTest, PosRoutesNavigateOnlyATrustedPageAndThenBringTheWindowForward)
{
    // Each order item runs a script that assigns a path on the page's own origin, then asks for
    // the main window to be focused.
    const std::pair<const char*, const char*> routes[] = {
        {"place_order", "location.assign(location.origin + \"/entity/place-order\")"},
        {"current_order", "location.assign(location.origin + \"/entity/current-order\")"},
        {"order_history", "location.assign(location.origin + \"/entity/order-history\")"},
    };
    auto main = open_main(pos_page);
    for (const auto& [id, script] : routes) {
        click(id);
        ASSERT_FALSE(main->scripts.empty()) << id;
        EXPECT_EQ(main->scripts.back(), script);
        EXPECT_EQ(log->taken(), std::vector<std::string>{"focus"}) << id;
    }

    // Untrusted or unreadable: no script, and the window is not brought forward.
    const std::optional<std::string> untrusted[] = {
        framework::local_url("index.html"),
        std::string("http://app.tabropos.example/"),
        std::string("https://tabropos.example.evil.example/"),
        std::string("about:blank"),
        std::nullopt,
    };
    for (const auto& address : untrusted) {
        main->scripts.clear();
        main->calls.clear();
        main->address = address;
        for (const auto& [id, script] : routes) click(id);
        EXPECT_TRUE(main->scripts.empty()) << address.value_or("(unreadable)");
        EXPECT_TRUE(main->calls.empty()) << address.value_or("(unreadable)");
        EXPECT_TRUE(log->taken().empty()) << address.value_or("(unreadable)");
    }
}

TEST_F(AppMenuTest, WindowItemsActOnTheMainWindowAndDoNothingWithoutIt)
{
    // With no main window, every window item does nothing, calls no action and builds no window.
    for (const char* id : {"hide", "fullscreen", "devtools", "place_order", "current_order", "order_history"})
        click(id);
    EXPECT_TRUE(log->taken().empty());
    EXPECT_TRUE(app.created.empty());

    auto main = open_main(pos_page);
    click("fullscreen");
    click("fullscreen");
    click("devtools");
    click("devtools");
    // Fullscreen and devtools toggle from the window's current state, so each pair of clicks turns
    // the feature on and then off.
    EXPECT_EQ(main->calls, (std::vector<std::string>{"fullscreen on", "fullscreen off", "devtools", "close devtools"}));

    main->calls.clear();
    main->fullscreen_readable = false;  // a state that cannot be read counts as windowed
    main->fullscreen = true;
    click("fullscreen");
    EXPECT_EQ(main->calls, std::vector<std::string>{"fullscreen on"});

    // "Close window" asks the window to close; its own close rule decides what happens.
    main->calls.clear();
    click("hide");
    EXPECT_EQ(main->calls, std::vector<std::string>{"close"});
    // Close window is not quit: no exit code is recorded.
    EXPECT_TRUE(app.exit_codes.empty());
}

TEST_F(AppMenuTest, ProgramItemsEachDoTheirOneThing)
{
    // "show" is not in the menu layout but is handled and focuses the main window. The two help
    // items pass fixed addresses to open_external_link, whose error is dropped, and quit exits
    // with code 0.
    click("show");
    click("reload");
    click("helpline");
    click("support");
    EXPECT_EQ(log->taken(), (std::vector<std::string>{"focus", "reload", "link https://help.tabropos.example/docs/",
                                                      "link https://tabropos.example/support-tabro-client"}));
    click("quit");
    EXPECT_EQ(app.exit_codes, std::vector<int>{0});
}

TEST_F(AppMenuTest, SettingsOpensTheWindowFromATaskNotFromTheHandler)
{
    // The settings action runs in a run-time task, so the future reports a thread other than the
    // test's.
    auto opened = log->settings_opened.get_future();
    click("settings");
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(opened.get(), std::this_thread::get_id());
    // Stopping the run time before reading the log makes sure the settings action was recorded
    // once; the menu itself builds no window.
    runtime->stop();
    EXPECT_EQ(log->taken(), std::vector<std::string>{"settings"});
    EXPECT_TRUE(app.created.empty());
}

TEST_F(AppMenuTest, UnknownIdsChangeNothing)
{
    auto main = open_main(pos_page);
    // Ids are matched exactly: case changes, a trailing space, partial names and item labels all
    // match nothing.
    for (const char* id : {"", "Quit", "quit ", "zoom", "ZOOM_IN", "status", "settings\xE2\x80\xA6"}) click(id);
    EXPECT_TRUE(main->calls.empty());
    EXPECT_TRUE(main->scripts.empty());
    EXPECT_TRUE(app.exit_codes.empty());
    EXPECT_FALSE(std::filesystem::exists(settings_path));
    // Stopped before the log is read, so any action handed to a run-time task would already appear
    // in it.
    runtime->stop();
    EXPECT_TRUE(log->taken().empty());
}

}  // namespace
}  // namespace tabro::ui
