#pragma once
// The main window: built by the setup step, found by the label "main".

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/window.hpp"

namespace tabro::ui {

// Builds the window "main" with the start page; shown and maximized unless a process
// argument is exactly "--hidden". The framework's error text when it cannot be built.
std::optional<std::string> build_main_window(framework::App& app, std::span<const std::string> process_args);

// The window-event handler of the application (acts on the close request of "main").
void on_window_event(framework::App& app, framework::Window& window, framework::WindowEvent& event);

// A later start of the program: brings the main window forward; the arguments are ignored.
void on_second_instance(framework::App& app, const std::vector<std::string>& args, const std::string& cwd);

void focus_main_window(framework::App& app);
void reload_main_window(framework::App& app);

}  // namespace tabro::ui
