#pragma once
// What closing the main window does: hide into the tray, or end the program.

#include "framework/app.hpp"
#include "framework/window.hpp"

namespace tabro::ui {

// The application's window-event handler (main thread). Acts only on a close request of the
// main window: with "keepInTray" on it prevents the close and hides the window (the first time
// also saving "trayHintShown" and telling the user where the program went); otherwise the
// program exits with code 0. The settings lock is held for all of it but the notice, which
// is handed over after the lock is let go.
void on_window_event(framework::App& app, framework::Window& window, framework::WindowEvent& event);

}  // namespace tabro::ui
