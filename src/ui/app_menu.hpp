#pragma once
// The application menu: the menu bar of every window, and the one handler of every menu event
// of the program (the tray menu's included).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/menu.hpp"

namespace tabro::ui {

// What the menus ask of the windows and the system, as one replaceable set: the program uses
// the real window functions, tests record the calls.
struct MenuActions {
    std::function<void(framework::App&)> focus_main_window;
    std::function<void(framework::App&)> reload_main_window;
    std::function<void(framework::App&)> open_settings_window;
    std::function<std::optional<std::string>(framework::App&, std::string_view url)> open_external_link;
};

inline constexpr double zoom_min = 0.5;
inline constexpr double zoom_max = 2.0;
inline constexpr double zoom_step = 0.1;

inline constexpr std::string_view place_order_route = "/entity/place-order";
inline constexpr std::string_view current_order_route = "/entity/current-order";
inline constexpr std::string_view order_history_route = "/entity/order-history";

// The four submenus "Tabro", "Edit", "View" and "Order".
framework::Menu app_menu();

// Main thread, once, in the setup step: installs the menu and registers handle_menu_event.
// The framework's error text when the menu cannot be built or installed (nothing is
// registered then). The first form uses the program's own window functions.
std::optional<std::string> build_app_menu(framework::App& app);
std::optional<std::string> build_app_menu(framework::App& app, MenuActions actions);

// Main thread, once per menu event. Ids are compared whole; an unknown id does nothing.
void handle_menu_event(framework::App& app, const MenuActions& actions, const std::string& id);

// The zoom factor after one step from `zoom`: 1.0 for "zoom_reset"; each direction clamps only
// at its own bound, and the sum is kept as the floating-point addition gives it.
double next_zoom(std::string_view id, double zoom);

}  // namespace tabro::ui
