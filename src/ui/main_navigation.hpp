#pragma once
// Where the main window's page may go: the POS service, its sign-in pages and our own pages
// load in the window; everything else is handed to the system's default handler.

#include <span>
#include <string>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "ui/allowed_addresses.hpp"

namespace tabro::ui {

// What the main window's top-level page may show.
std::span<const AllowedAddress> main_window_addresses();

// The main window's navigation handler (main thread). A refused address is handed to
// open_external_link, whose answer is ignored.
framework::NavigationDecision navigation_filter(framework::App& app, const std::string& url);

// The new-window handler of the main window and of every pop-up: the address always goes to
// the default handler, even a trusted one, and no window is created.
void on_new_window(framework::App& app, const std::string& url);

}  // namespace tabro::ui
