#include "ui/main_window_close.hpp"

#include "config/settings_file.hpp"
#include "state/app_state.hpp"
#include "ui/main_window.hpp"
#include "ui/notification.hpp"

namespace tabro::ui {
namespace {

// Whether this close is the first into the tray, so the user is told where the program went.
bool hide_into_tray(state::AppState& state, framework::Window& window, framework::WindowEvent& event, framework::App& app)
{
    auto settings = state.settings.lock();
    if (!settings->keep_in_tray) {
        app.exit(0);
        return false;
    }
    event.prevent_close();
    window.hide();
    if (settings->tray_hint_shown) return false;
    settings->tray_hint_shown = true;
    // A failed save is ignored: the flag stays set for this run and the notice comes again
    // after a restart.
    (void)config::save_settings(*state.settings_file, *settings);
    return true;
}

}  // namespace

void on_window_event(framework::App& app, framework::Window& window, framework::WindowEvent& event)
{
    if (event.kind() != framework::WindowEvent::Kind::close_requested || window.label() != main_window_label) return;
    auto state = app.state<state::AppState>();
    if (!state) {
        app.exit(0);
        return;
    }
    // Told after the settings lock is let go: nothing that talks to another process runs
    // under it.
    if (hide_into_tray(*state, window, event, app))
        show_notification(app, "Tabro is still running",
                          "Orders keep printing. Open Tabro from the tray icon, or quit it there.");
}

}  // namespace tabro::ui
