#include "ui/menu_actions.hpp"

#include "ui/app_menu.hpp"
#include "ui/external_links.hpp"
#include "ui/main_window.hpp"
#include "ui/settings_window.hpp"

namespace tabro::ui {

MenuActions program_menu_actions()
{
    return MenuActions{
        .focus_main_window = [](framework::App& app) { focus_main_window(app); },
        .reload_main_window = [](framework::App& app) { reload_main_window(app); },
        .open_settings_window = [](framework::App& app) { open_settings_window(app); },
        .open_external_link = [](framework::App& app, std::string_view url) { return open_external_link(app, url); },
    };
}

// Kept beside the real actions, so that code built without the window modules (the menu's
// own tests) can still link the menu.
std::optional<std::string> build_app_menu(framework::App& app) { return build_app_menu(app, program_menu_actions()); }

}  // namespace tabro::ui
