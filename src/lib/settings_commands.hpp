#pragma once
// The settings page's two commands: read the settings with what the page shows beside them,
// and store a whole new record.

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "framework/invocation.hpp"

namespace tabro::lib {

// The object tb_settings_get answers: "connected", "logDir", "machineId", "os", "settings",
// "topics", "version".
nlohmann::json settings_info(framework::App& app);

void tb_settings_get(framework::App& app, const framework::Invocation& call);

// Checks and stores "settings" (zoom and trayHintShown keep their stored values), saves the
// file, brings the login item in line, and sends the main window to the new start address
// when it changed.
void tb_settings_set(framework::App& app, const framework::Invocation& call);

}  // namespace tabro::lib
