#pragma once
// The application menu shown on every window, and its one menu-event handler.

#include <optional>
#include <string>

#include "framework/app.hpp"

namespace tabro::ui {

// Builds and installs the menu; the error text when that fails (fatal for start-up).
std::optional<std::string> build_app_menu(framework::App& app);

}  // namespace tabro::ui
