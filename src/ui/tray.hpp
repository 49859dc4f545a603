#pragma once
// The tray icon and its menu; the menu's events go to the application menu's handler. Its
// status line shows whether the order link is connected.

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/menu.hpp"

namespace tabro::ui {

inline constexpr std::string_view orders_connecting = "Orders: connecting\u2026";
inline constexpr std::string_view orders_connected = "Orders: connected";
inline constexpr std::string_view orders_not_connected = "Orders: not connected";

// Icon "main", title "Tabro", the application icon, and the five menu items.
framework::TrayOptions tray_options();

// Main thread, once, in the setup step, after the application menu: creates the tray and keeps
// the handle of its status line in AppState. The framework's error text on failure.
std::optional<std::string> build_tray(framework::App& app);

// Any thread: sets the status line from the order link's snapshot and waits until the change
// is made on the main thread (at once when called there). Nothing when there is no status
// line; a failed change is ignored. A broken status-item lock throws.
void set_tray_order_status(framework::App& app);

// Any thread: queues the status line for a state the caller has read (the order link, under
// its link lock) and returns without waiting. Changes are made in the order they were queued.
void queue_tray_order_status(framework::App& app, bool connected);

}  // namespace tabro::ui
