#pragma once
// The one-time start-up of everything the program keeps and shows, run by the framework on
// the main thread when the event loop is ready.

#include <optional>
#include <span>
#include <string>

#include "framework/app.hpp"
#include "lib/crash_reporting.hpp"

namespace tabro::lib {

// Settings, machine id, crash-report scope, start line, HTTP client, AppState (and the
// printing services built on it), menu, tray, main window, login item. An error text is
// fatal for the program.
std::optional<std::string> setup(framework::App& app, std::span<const std::string> process_args,
                                 CrashReporting& crash_reporting);

}  // namespace tabro::lib
