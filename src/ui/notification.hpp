#pragma once
// Desktop notifications as the program's own code shows them.

#include <string_view>

#include "framework/app.hpp"

namespace tabro::ui {

// Shows a notification with exactly this title and body. A failure is only logged (warn,
// "notification: <error>"); the caller goes on either way. Runs on the caller's thread.
void show_notification(framework::App& app, std::string_view title, std::string_view body);

}  // namespace tabro::ui
