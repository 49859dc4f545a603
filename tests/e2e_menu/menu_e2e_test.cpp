// The application menu and the tray on the real framework under Xvfb: the menu bar on windows
// open before and after it was installed, item events through GTK's own activation reaching
// the one handler once, the editing items acting on the page, and the tray built without a
// tray host.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "config/settings_file.hpp"
#include "framework/app_acl.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/gtk_menus.hpp"
#include "framework/gtk/indicator_tray.hpp"
#include "lib/mqtt_wiring.hpp"
#include "lib/print_wiring.hpp"
#include "mqtt/connect_task.hpp"
#include "state/app_state.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_page.hpp"
#include "support/loopback_printer.hpp"
#include "support/mqtt_broker.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "ui/app_menu.hpp"
#include "ui/tray.hpp"

namespace tabro::ui {
namespace {

using namespace std::chrono_literals;

// Built once in SetUpTestSuite and shared by both tests; the second test reuses the menu and tray
// the first one installed when they are there.
std::unique_ptr<framework::Application> app;
// Never reset between tests: the first test's exact counts assume both start at zero.
std::atomic<int> settings_opened{0};
std::atomic<int> focused{0};

// Keeps the GTK loop running while waiting, so main-thread work that done depends on can happen;
// the result is what pump_until reports.
bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
{
    return framework::gtk::pump_until(done, limit);
}

// The condition never holds, so the loop runs for the whole time; used to let late or duplicate
// events arrive before checking that a count did not change.
void pump_for(std::chrono::milliseconds time)
{
    framework::gtk::pump_until([] { return false; }, time);
}

// Depth-first and in child order: returns the widget itself when it has the type, otherwise the
// first match among a container's descendants, or null. Only the list is freed, not the widgets in
// it.
GtkWidget* find_widget(GtkWidget* widget, GType type)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* it = children; it && !found; it = it->next) found = find_widget(GTK_WIDGET(it->data), type);
    g_list_free(children);
    return found;
}

// Exact title match, first window wins; untitled windows are skipped and null means none matched.
GtkWidget* toplevel(const std::string& title)
{
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* it = windows; it && !found; it = it->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(it->data));
        if (t && title == t) found = GTK_WIDGET(it->data);
    }
    g_list_free(windows);
    return found;
}

// Treats every child as a menu item and keeps container order, which the tray checks rely on when
// they pick items by index.
std::vector<GtkMenuItem*> items_of(GtkWidget* shell)
{
    std::vector<GtkMenuItem*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* it = children; it; it = it->next) out.push_back(GTK_MENU_ITEM(it->data));
    g_list_free(children);
    return out;
}

// Separators become "-" so expected lists can show them inline; an item with no label gives an
// empty string.
std::string label_of(GtkMenuItem* item)
{
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return "-";
    const char* label = gtk_menu_item_get_label(item);
    return label ? label : "";
}

// Labels are compared as stored, mnemonic underscores included, so "Edit" and "_Copy" must be
// spelled that way; null when either the top item or the entry is missing, and top items of the
// same name are all searched.
GtkMenuItem* item_in(GtkWidget* bar, const std::string& submenu, const std::string& label)
{
    for (auto* top : items_of(bar)) {
        if (label_of(top) != submenu) continue;
        for (auto* item : items_of(gtk_menu_item_get_submenu(top)))
            if (label_of(item) == label) return item;
    }
    return nullptr;
}

class MenuE2e : public ::testing::Test {
protected:
    // Order matters: XDG_RUNTIME_DIR must point into the temporary folder before the application
    // is built, since the tray image is later checked under this folder, the app id and "icons". A
    // failed build only returns from this function through the ASSERT.
    static void SetUpTestSuite()
    {
        // The tray image is written to the runtime folder: keep it inside the test's own.
        folder = std::make_unique<test::TempFolder>();
        runtime_dir = std::make_unique<test::ScopedEnv>("XDG_RUNTIME_DIR", folder->path().string());
        framework::Context context{framework::AppInfo{"Tabro", "3.1.1", "com.tabro.desktop.test"},
                                   framework::Acl::resolve(framework::app_permissions(), framework::app_capabilities())};
        auto built = framework::AppBuilder(framework::gtk::backend()).build(std::move(context));
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<framework::Application>>(built))
            << std::get<std::string>(built);
        app = std::move(std::get<std::unique_ptr<framework::Application>>(built));
        app->manage(std::make_shared<state::AppState>(config::default_settings(), "id", nullptr,
                                                    std::make_shared<config::SettingsFile>(*folder / "settings.json")));
        app->manage(std::make_shared<runtime::Runtime>(1, 1));
    }
    // Reverse of setup: the application goes before the environment variable is restored and the
    // folder removed.
    static void TearDownTestSuite()
    {
        app.reset();
        runtime_dir.reset();
        folder.reset();
    }

    // Creates a window and waits for its first finished page load. The flag is a shared_ptr
    // because the load callback is copied into the window and may run after this frame is gone. An
    // error from create_window gives null; a load that never finishes fails the EXPECT but still
    // returns the window.
    static std::shared_ptr<framework::Window> open(const std::string& label, const std::string& title,
                                                   const std::string& url)
    {
        auto loaded = std::make_shared<bool>(false);
        framework::WindowOptions options{.label = label, .url = url, .title = title};
        options.on_page_load = [loaded](framework::Window&, const framework::PageLoad& load) {
            if (load.phase == framework::PageLoad::Phase::finished) *loaded = true;
        };
        auto result = app->create_window(std::move(options));
        if (auto* error = std::get_if<std::string>(&result)) {
            ADD_FAILURE() << *error;
            return nullptr;
        }
        EXPECT_TRUE(wait([&] { return *loaded; }));
        return std::get<std::shared_ptr<framework::Window>>(result);
    }

    static inline std::unique_ptr<test::TempFolder> folder;
    static inline std::unique_ptr<test::ScopedEnv> runtime_dir;
};

// Handlers that only count: focus and settings bump the counters, reload does nothing, and
// external links return an empty optional.
MenuActions recording_actions()
{
    return MenuActions{
        .focus_main_window = [](framework::App&) { ++focused; },
        .reload_main_window = [](framework::App&) {},
        .open_settings_window = [](framework::App&) { ++settings_opened; },
        .open_external_link = [](framework::App&, std::string_view) { return std::optional<std::string>(); },
    };
}

// One test, in order: the menu is installed once per process, as in the program.
TEST_F(MenuE2e, MenuBarOnEveryWindowOneHandlerAndATrayWithoutHost)
{
    // Opened before the menu exists, to prove the bar also reaches windows that were already open.
    auto before = open("early", "Opened before the menu", "data:text/html,<p>early</p>");
    // Success is reported as nullopt.
    ASSERT_EQ(build_app_menu(*app, recording_actions()), std::nullopt);
    auto after = open("main", "Opened after the menu", "data:text/html,<body><p>clip me</p></body>");

    for (const char* title : {"Opened before the menu", "Opened after the menu"}) {
        GtkWidget* window = toplevel(title);
        ASSERT_NE(window, nullptr) << title;
        // Every window carries the application icon, in all six sizes.
        GList* icons = gtk_window_get_icon_list(GTK_WINDOW(window));
        // When the window has no icon list of its own, the default list counts instead; either way
        // six icons are expected.
        if (!icons) icons = gtk_window_get_default_icon_list();
        EXPECT_EQ(g_list_length(icons), 6u) << title;
        g_list_free(icons);
        GtkWidget* bar = find_widget(window, GTK_TYPE_MENU_BAR);
        ASSERT_NE(bar, nullptr) << title;
        std::vector<std::string> titles;
        for (auto* top : items_of(bar)) titles.push_back(label_of(top));
        EXPECT_EQ(titles, (std::vector<std::string>{"Tabro", "Edit", "View", "Order"})) << title;
        std::vector<std::string> first;
        // Index 0 of the bar is the first top menu; its entries are read in order, separators as
        // "-".
        for (auto* item : items_of(gtk_menu_item_get_submenu(items_of(bar)[0]))) first.push_back(label_of(item));
        EXPECT_EQ(first, (std::vector<std::string>{"Settings\xE2\x80\xA6", "-", "Help guide", "Online support", "-",
                                                   "Close window", "Quit Tabro"}));
    }

    // "Settings…" through GTK's own activation: the handler runs once, its task opens once.
    GtkWidget* bar = find_widget(toplevel("Opened after the menu"), GTK_TYPE_MENU_BAR);
    GtkMenuItem* settings = item_in(bar, "Tabro", "Settings\xE2\x80\xA6");
    ASSERT_NE(settings, nullptr);
    // Emits the item's activate signal as a click would, going through GTK rather than calling the
    // handler directly.
    gtk_menu_item_activate(settings);
    EXPECT_TRUE(wait([] { return settings_opened.load() >= 1; }));
    // After the first call arrives, a further 300 ms of pumping lets any duplicate dispatch show
    // up before the exact count of 1 is checked.
    pump_for(300ms);
    EXPECT_EQ(settings_opened.load(), 1);

    // The editing items act on the page of their window: select everything, copy it.
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // Cleared first so text left over from earlier cannot satisfy the check below.
    gtk_clipboard_set_text(clipboard, "", 0);
    GtkMenuItem* select_all = item_in(bar, "Edit", "Select _All");
    GtkMenuItem* copy = item_in(bar, "Edit", "_Copy");
    ASSERT_NE(select_all, nullptr);
    ASSERT_NE(copy, nullptr);
    gtk_menu_item_activate(select_all);
    // Lets the select-all reach the page before copy runs, otherwise the copy could take an empty
    // selection.
    pump_for(200ms);
    gtk_menu_item_activate(copy);
    std::string copied;
    EXPECT_TRUE(wait(
        [&] {
            // The returned text is newly allocated and freed below; null stands for an empty
            // clipboard.
            gchar* text = gtk_clipboard_wait_for_text(clipboard);
            copied = text ? text : "";
            g_free(text);
            return copied.find("clip me") != std::string::npos;
        },
        10s))
        << "clipboard: \"" << copied << "\"";

    // The tray: built without a tray host (GLib warnings only), its menu as described.
    ASSERT_EQ(build_tray(*app), std::nullopt);
    // The Menus state is cast to the GTK implementation to reach its trays; exactly one tray is
    // expected.
    auto menus = std::static_pointer_cast<framework::gtk::GtkMenus>(app->state<framework::Menus>());
    ASSERT_EQ(menus->trays().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder->path() / "com.tabro.desktop.test" / "icons" / "tabro-tray.png"));
    GtkWidget* tray_menu = GTK_WIDGET(menus->trays()[0]->menu());
    std::vector<std::pair<std::string, bool>> tray_items;
    for (auto* item : items_of(tray_menu))
        tray_items.emplace_back(label_of(item), gtk_widget_get_sensitive(GTK_WIDGET(item)));
    EXPECT_EQ(tray_items, (std::vector<std::pair<std::string, bool>>{{"Orders: connecting\xE2\x80\xA6", false},
                                                                      {"Open Tabro", true},
                                                                      {"-", true},
                                                                      {"Settings\xE2\x80\xA6", true},
                                                                      {"Quit Tabro", true}}));

    // Its items go to the same one handler, once per click.
    gtk_menu_item_activate(items_of(tray_menu)[3]);
    EXPECT_TRUE(wait([] { return settings_opened.load() >= 2; }));
    gtk_menu_item_activate(items_of(tray_menu)[1]);
    pump_for(300ms);
    // Settings now counts 2 (one from the menu bar earlier), and the open entry went to the focus
    // handler once.
    EXPECT_EQ(settings_opened.load(), 2);
    EXPECT_EQ(focused.load(), 1);

    // The status line from an order-link thread: the call returns once the text is changed.
    std::atomic<bool> returned{false};
    std::string label_at_return;
    std::thread link([&] {
        set_tray_order_status(*app);
        returned = true;
    });
    // The join waits until wait has seen the call return, so the GTK loop keeps being pumped while
    // the call is in progress.
    EXPECT_TRUE(wait([&] { return returned.load(); }));
    link.join();
    EXPECT_EQ(label_of(items_of(tray_menu)[0]), "Orders: not connected");

    before->close();
    after->close();
    // Waits until every window is gone so the next test starts without windows.
    EXPECT_TRUE(wait([] { return app->window_labels().empty(); }));
}

TEST_F(MenuE2e, TrayStatusLineFollowsTheOrderLink)
{
    // Builds the menu and tray itself when they are missing, so this test also runs on its own.
    auto menus = std::static_pointer_cast<framework::gtk::GtkMenus>(app->state<framework::Menus>());
    if (!menus || menus->trays().empty()) {
        ASSERT_EQ(build_app_menu(*app, recording_actions()), std::nullopt);
        ASSERT_EQ(build_tray(*app), std::nullopt);
        menus = std::static_pointer_cast<framework::gtk::GtkMenus>(app->state<framework::Menus>());
    }
    GtkWidget* tray_menu = GTK_WIDGET(menus->trays()[0]->menu());
    // Reads the first tray entry afresh on each call.
    auto status = [&] { return label_of(items_of(tray_menu)[0]); };

    // The program's own wiring from the order link to the tray, against a private broker.
    test::MqttBroker broker;
    auto services = lib::make_mqtt_services(*app, lib::make_print_services(*app));
    // Short retry times let reconnection after the broker restarts land well inside the wait
    // limit.
    services->timings.first_retry = 50ms;
    services->timings.longest_retry = 200ms;
    const nlohmann::json details = {
        {"hostAddress", "127.0.0.1"},
        {"port", broker.port()},
        {"settings", {{"clientId", "tray-till"}, {"username", test::MqttBroker::user}, {"password", test::MqttBroker::password}}}};
    auto page = std::make_shared<test::FakePage>("main", "https://shop.tabropos.example/pos");
    // std::get throws if read_details rejects the JSON.
    runtime::spawn(app->state<runtime::Runtime>()->executor(),
                   mqtt::connect_mqtt_task(services, page, std::get<mqtt::Details>(mqtt::read_details(details))), "connect");
    EXPECT_TRUE(wait([&] { return status() == "Orders: connected"; })) << status();
    broker.stop();
    EXPECT_TRUE(wait([&] { return status() == "Orders: not connected"; })) << status();
    broker.start();
    EXPECT_TRUE(wait([&] { return status() == "Orders: connected"; })) << status();

    // Replaced by details whose server cannot be reached, then by a refused login, then by
    // good details again: the line follows the stored link each time.
    services->timings.first_result_wait = 300ms;
    auto& slot = app->state<state::AppState>()->mqtt_link;
    const auto connect = [&](nlohmann::json changed) {
        runtime::spawn(app->state<runtime::Runtime>()->executor(),
                       mqtt::connect_mqtt_task(services, page, std::get<mqtt::Details>(mqtt::read_details(changed))),
                       "connect");
    };
    // try_lock keeps the pumping thread from blocking on the slot; true only when the lock was
    // taken, a link is stored and its task has finished.
    const auto stored_loop_ended = [&] {
        auto held = slot.lock.try_lock();
        return held && slot.link && slot.link->task->finished();
    };
    nlohmann::json unreachable = details;
    unreachable["port"] = test::refused_port();
    connect(unreachable);
    EXPECT_TRUE(wait([&] { return status() == "Orders: not connected"; })) << status();
    // Several retries pass in this time; the line must stay at not connected throughout.
    pump_for(500ms);  // a few failed attempts
    EXPECT_EQ(status(), "Orders: not connected");

    nlohmann::json refused = details;
    refused["settings"]["password"] = "not-the-password";
    connect(refused);
    // With a refused login the test expects the stored task to end, then checks the line
    // afterwards.
    EXPECT_TRUE(wait(stored_loop_ended));
    pump_for(200ms);
    EXPECT_EQ(status(), "Orders: not connected");

    connect(details);
    EXPECT_TRUE(wait([&] { return status() == "Orders: connected"; })) << status();

    auto held = slot.lock.try_lock();
    ASSERT_TRUE(held && slot.link);
    // Asks the stored link's client to stop while the slot is held, then waits for its task to
    // finish.
    slot.link->client->request_stop();
    EXPECT_TRUE(wait([&] { return slot.link->task->finished(); }));
    // Assigning an empty value gives up the hold on the slot before waiting for the status line.
    held = {};
    EXPECT_TRUE(wait([&] { return status() == "Orders: not connected"; })) << status();
}

}  // namespace
}  // namespace tabro::ui
