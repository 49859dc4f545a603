#pragma once
// Desktop notifications as the program's own code shows them.

#include <string_view>

#include "framework/app.hpp"

namespace tabro::ui {

// Shows a notification with exactly this title and body. Returns at once, without waiting for
// the notification server, so any thread may call it. A failure is only logged (warn,
// "notification: <error>"), when it is known, from the notifier's thread.
void show_notification(framework::App& app, std::string_view title, std::string_view body);

}  // namespace tabro::ui
