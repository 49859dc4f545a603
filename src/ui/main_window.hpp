#pragma once
// The program's one long-lived window: the start page, then the hosted POS page.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/window.hpp"

namespace tabro::ui {

inline constexpr const char* main_window_label = "main";

// Builds the main window hidden, then shows it maximized (without the focus) unless the
// program was started with "--hidden", and applies the saved zoom. Main thread, once, from
// the setup step. Returns the framework's error when the window cannot be built.
std::optional<std::string> build_main_window(framework::App& app, std::span<const std::string> process_args);

// True when one of the arguments (the program path included) is exactly "--hidden".
bool starts_hidden(std::span<const std::string> process_args);

// The saved zoom when it is worth applying: a number that differs from 1.0 by more than 0.01.
std::optional<double> start_zoom(double saved);

// Page-load handler: a finished load tells a trusted page the machine id ("deviceOnline").
void on_page_load(framework::App& app, framework::Window& window, const framework::PageLoad& load);

// The single-instance guard's callback: the second start's arguments do not matter.
void on_second_instance(framework::App& app, const std::vector<std::string>& args, const std::string& cwd);

// Unminimizes, shows and focuses the main window; nothing when there is none. Any thread.
void focus_main_window(framework::App& app);

// Reloads the main window's page (no trust test); nothing when there is none. Any thread.
void reload_main_window(framework::App& app);

}  // namespace tabro::ui
