#pragma once
// What the menus ask of the windows and the system, as one replaceable set: the program uses
// the real window functions, tests record the calls.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace tabro::ui {

struct MenuActions {
    std::function<void(framework::App&)> focus_main_window;
    std::function<void(framework::App&)> reload_main_window;
    std::function<void(framework::App&)> open_settings_window;
    std::function<std::optional<std::string>(framework::App&, std::string_view url)> open_external_link;
};

// The program's own: focus_main_window, reload_main_window, open_settings_window and
// open_external_link of the window modules.
MenuActions program_menu_actions();

}  // namespace tabro::ui
