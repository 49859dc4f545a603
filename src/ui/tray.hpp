#pragma once
// The tray icon with its menu and the order-link status item.

#include <optional>
#include <string>

#include "framework/app.hpp"

namespace tabro::ui {

// Builds the tray menu and icon and keeps the status item in AppState; the error text when
// that fails (fatal for start-up).
std::optional<std::string> build_tray(framework::App& app);

// Shows the order link's state in the tray's status item.
void set_tray_order_status(framework::App& app);

}  // namespace tabro::ui
