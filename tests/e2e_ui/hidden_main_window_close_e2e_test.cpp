// "Close window" chosen in the settings window's menu while the main window has never been on
// screen (a start with "--hidden"), with the real GTK backend under Xvfb: the main window's
// close rule runs as it does for a window that was shown.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "config/settings_file.hpp"
#include "framework/app_acl.hpp"
#include "framework/app_builder.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/webkit_window.hpp"
#include "framework/notifier.hpp"
#include "state/app_state.hpp"
#include "support/temp_folder.hpp"
#include "ui/app_menu.hpp"
#include "ui/main_window.hpp"
#include "ui/main_window_close.hpp"
#include "ui/settings_window.hpp"

namespace tabro::ui {
namespace {

using namespace std::chrono_literals;

// Records every notice and reports success at once, on the calling thread, so no notification
// server is needed.
class RecordingNotifier final : public framework::Notifier {
public:
    void notify(std::string title, std::string body, Outcome outcome) override
    {
        shown.emplace_back(std::move(title), std::move(body));
        // The outcome may be empty, so it is only called when one was given.
        if (outcome) outcome(std::nullopt);
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

// Waits at most 20 s for done to become true.
bool pump(const std::function<bool()>& done) { return framework::gtk::pump_until(done, 20s); }

std::vector<GtkMenuItem*> items_of(GtkWidget* shell)
{
    std::vector<GtkMenuItem*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* it = children; it; it = it->next)
        if (GTK_IS_MENU_ITEM(it->data)) out.push_back(GTK_MENU_ITEM(it->data));
    g_list_free(children);
    return out;
}

// The menu bar's item `label` under `submenu`, found in the window's widgets.
GtkMenuItem* menu_item(GtkWidget* widget, const std::string& submenu, const std::string& label)
{
    // At a menu bar, only its top-level items and their direct submenus are searched, and the
    // search does not go deeper.
    if (GTK_IS_MENU_BAR(widget)) {
        for (auto* top : items_of(widget)) {
            const char* top_label = gtk_menu_item_get_label(top);
            if (!top_label || submenu != top_label) continue;
            for (auto* item : items_of(gtk_menu_item_get_submenu(top))) {
                const char* item_label = gtk_menu_item_get_label(item);
                if (item_label && label == item_label) return item;
            }
        }
        return nullptr;
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkMenuItem* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    // Depth-first search through containers that stops at the first match.
    for (GList* it = children; it && !found; it = it->next) found = menu_item(GTK_WIDGET(it->data), submenu, label);
    g_list_free(children);
    return found;
}

class HiddenMainWindowCloseE2e : public ::testing::Test {
protected:
    // The program's parts as its setup step wires them, started hidden, with the settings
    // window open; "keepInTray" as given.
    void start(bool keep_in_tray)
    {
        auto settings = config::default_settings();
        settings.keep_in_tray = keep_in_tray;
        // The settings file lives in the temporary folder, so saved() can read back what was
        // written to it.
        state = std::make_shared<state::AppState>(settings, std::string(64, 'a'), nullptr,
                                                  std::make_shared<config::SettingsFile>(folder / "settings.json"));
        auto built = framework::AppBuilder(framework::gtk::backend())
                         .on_window_event([this](framework::Window& window, framework::WindowEvent& event) {
                             // The handler reads app when an event arrives, by which time start
                             // has stored it.
                             on_window_event(*app, window, event);
                         })
                         .build(framework::Context{framework::AppInfo{"Tabro", "3.1.1", "com.tabro.desktop.test"},
                                                   framework::app_acl()});
        // build gives either the application or an error text, and the text is shown on failure.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<framework::Application>>(built))
            << std::get<std::string>(built);
        app = std::move(std::get<std::unique_ptr<framework::Application>>(built));
        app->manage(state);
        // Registering the recorder lets the close rule's notice be seen here.
        app->manage<framework::Notifier>(notifier);
        ASSERT_EQ(build_app_menu(*app), std::nullopt);
        // With "--hidden" the main window is built but never shown.
        std::vector<std::string> args{"tabro", "--hidden"};
        ASSERT_EQ(build_main_window(*app, args), std::nullopt);
        open_settings_window(*app);
        // The settings window may not exist yet right after the call, so the loop runs until it
        // does.
        ASSERT_TRUE(pump([&] { return settings_window() != nullptr; }));
    }

    GtkWidget* window_widget(const std::string& label)
    {
        auto window = std::static_pointer_cast<framework::gtk::WebkitWindow>(app->get_window(label));
        // The toplevel of the web view is the GTK window that holds the menu bar.
        return window ? gtk_widget_get_toplevel(GTK_WIDGET(window->web_view())) : nullptr;
    }
    GtkWidget* settings_window() { return window_widget("settings"); }

    void choose_close_window()
    {
        GtkMenuItem* item = menu_item(settings_window(), "Tabro", "Close window");
        ASSERT_TRUE(item);
        // Activating the item acts like choosing it in the menu.
        gtk_menu_item_activate(item);
    }

    nlohmann::json saved() { return nlohmann::json::parse(test::read_file(folder / "settings.json"), nullptr, false); }

    test::TempFolder folder;
    std::shared_ptr<state::AppState> state;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::unique_ptr<framework::Application> app;
};

TEST_F(HiddenMainWindowCloseE2e, WithoutKeepInTrayTheProgramEndsWithZero)
{
    start(false);
    // The main window was never realized, which confirms that it was never on screen.
    ASSERT_FALSE(gtk_widget_get_realized(window_widget("main")));
    choose_close_window();
    ASSERT_TRUE(pump([&] { return app->get_window("main") == nullptr; }));
    // The loop does not even start for an exit already asked for; a program still running
    // is ended here after a while, with another code.
    struct Guard {
        framework::App* app = nullptr;
        guint timer = 0;
    } guard;
    const auto code = app->run([&guard](framework::App& running, framework::RunEvent event) {
        if (event != framework::RunEvent::ready) return;
        guard.app = &running;
        guard.timer = g_timeout_add_seconds(10, [](gpointer data) -> gboolean {
            auto* g = static_cast<Guard*>(data);
            // The timer id is cleared here, so the source that GLib already removed is not removed
            // a second time after run.
            g->timer = 0;
            g->app->exit(7);
            return G_SOURCE_REMOVE;
        }, &guard);
    });
    if (guard.timer) g_source_remove(guard.timer);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(notifier->shown.empty());
}

TEST_F(HiddenMainWindowCloseE2e, WithKeepInTrayTheNoticeComesOnceAndTheWindowStaysHidden)
{
    start(true);
    // Two rounds: the notice must come on the first close only, while the window stays hidden both
    // times.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("close " + std::to_string(round));
        choose_close_window();
        ASSERT_TRUE(pump([&] { return !notifier->shown.empty(); }));
        // Extra time in which a second notice or an unwanted close could show up.
        framework::gtk::pump_until([] { return false; }, 300ms);
        ASSERT_TRUE(app->get_window("main"));
        EXPECT_FALSE(gtk_widget_get_visible(window_widget("main")));
        // The hint is marked as shown in the saved settings file from the first round on.
        EXPECT_EQ(saved().value("trayHintShown", false), true) << saved().dump();
    }
    // Exactly one notice over both rounds.
    EXPECT_EQ(notifier->shown, (std::vector<std::pair<std::string, std::string>>{
                                   {"Tabro is still running",
                                    "Orders keep printing. Open Tabro from the tray icon, or quit it there."}}));
    EXPECT_TRUE(state->settings.lock()->tray_hint_shown);
}

}  // namespace
}  // namespace tabro::ui
