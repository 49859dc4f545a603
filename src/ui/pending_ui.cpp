// Stand-ins for the windows, menu and tray until their own modules land: just enough for the
// program to start with its main window. This file goes when those modules arrive.

#include "ui/app_menu.hpp"
#include "ui/main_window.hpp"
#include "ui/settings_window.hpp"
#include "ui/tray.hpp"


#include "framework/local_origin.hpp"

namespace tabro::ui {

// Returning nullopt reports success, so setup goes on without an application menu.
std::optional<std::string> build_app_menu(framework::App&) { return std::nullopt; }

std::optional<std::string> build_tray(framework::App&) { return std::nullopt; }

void set_tray_order_status(framework::App&) {}

std::optional<std::string> build_main_window(framework::App& app, std::span<const std::string> process_args)
{
    framework::WindowOptions options;
    options.label = "main";
    options.url = framework::local_url("index.html");
    options.title = "Tabro";
    options.inner_size = {1280, 800};
    options.min_inner_size = framework::Size{900, 600};
    // The window is built hidden so it can be maximised before it first appears, or stay hidden.
    options.visible = false;
    auto built = app.create_window(std::move(options));
    if (auto* error = std::get_if<std::string>(&built)) return *error;
    auto window = std::get<std::shared_ptr<framework::Window>>(built);
    bool hidden = false;
    // A "--hidden" anywhere among the process arguments keeps the window hidden.
    for (const auto& arg : process_args) hidden = hidden || arg == "--hidden";
    if (!hidden) {
        window->maximize();
        window->show();
    }
    return std::nullopt;
}

// Every window event is left as it came.
void on_window_event(framework::App&, framework::Window&, framework::WindowEvent&) {}

// A second launch only brings the existing main window forward; its arguments and the string are
// ignored.
void on_second_instance(framework::App& app, const std::vector<std::string>&, const std::string&)
{
    focus_main_window(app);
}

void focus_main_window(framework::App& app)
{
    // Unminimise, show, then focus, so a minimised or hidden main window ends up in front; without
    // a main window nothing happens.
    if (auto window = app.get_window("main")) {
        window->unminimize();
        window->show();
        window->set_focus();
    }
}

void reload_main_window(framework::App& app)
{
    if (auto window = app.get_window("main")) window->reload();
}

void open_settings_window(framework::App&) {}

}  // namespace tabro::ui
