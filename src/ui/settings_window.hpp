#pragma once
// The settings window: at most one, showing our embedded settings page.

#include <span>
#include <string>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "ui/allowed_addresses.hpp"

namespace tabro::ui {

inline constexpr const char* settings_window_label = "settings";

// Shows and focuses the settings window, building it first when there is none. A failed
// build is logged ("settings window: <error>"), never returned. Any thread but the main one
// is expected (the build waits for the main thread).
void open_settings_window(framework::App& app);

// What the settings window's page may show: our own pages and about: addresses.
std::span<const AllowedAddress> settings_window_addresses();

// The settings window keeps to settings_window_addresses(); anything else is refused silently
// and opened nowhere.
framework::NavigationDecision settings_navigation_filter(const std::string& url);

}  // namespace tabro::ui
