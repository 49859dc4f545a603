#pragma once
// The GTK 3 + WebKitGTK 4.1 backend, seen without GTK: the program's entry passes it to the
// AppBuilder. Include only from the entry and from tests with real windows.

#include <chrono>
#include <functional>

#include "framework/app_builder.hpp"

namespace tabro::framework::gtk {

// The backend that builds the application on GTK (initializing GTK on the calling thread,
// which becomes the main thread). A build fails when no display can be opened.
Backend backend();

// Tests with real windows: runs the main loop on the calling (main) thread until `done`
// returns true or `limit` passes; returns the last value of `done`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace tabro::framework::gtk
