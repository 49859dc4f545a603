#pragma once
// The main window (label "main"): the program's one long-lived window.

#include "framework/app.hpp"

namespace tabro::ui {

// Unminimizes, shows and focuses the main window; nothing when there is none. Any thread.
void focus_main_window(framework::App& app);
// Evaluates location.reload() in the main window's page; nothing when there is none. Any thread.
void reload_main_window(framework::App& app);

}  // namespace tabro::ui
