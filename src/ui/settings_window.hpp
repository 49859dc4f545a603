#pragma once
// The settings window (label "settings"): at most one.

#include "framework/app.hpp"

namespace tabro::ui {

// Opens the settings window, or shows and focuses it when it is open. Any thread; a failure is
// only logged.
void open_settings_window(framework::App& app);

}  // namespace tabro::ui
