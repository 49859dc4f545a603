#pragma once
// The settings window: opened, or brought forward when it is open.

#include "framework/app.hpp"

namespace tabro::ui {

void open_settings_window(framework::App& app);

}  // namespace tabro::ui
