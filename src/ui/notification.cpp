/*
 * Hands the title and body to the app's registered Notifier and returns at once; a missing
 * notifier, or an error the notifier reports later through the callback, becomes a warn line.
 */
#include "ui/notification.hpp"

#include <optional>
#include <string>

#include "framework/notifier.hpp"
#include "runtime/log.hpp"

namespace tabro::ui {
namespace {

void log_failure(const std::string& error) { log::get(log::ui)->warn("notification: {}", log::outside_text(error)); }

}  // namespace

void show_notification(framework::App& app, std::string_view title, std::string_view body)
{
    auto notifier = app.state<framework::Notifier>();
    if (!notifier) {
        log_failure("no notification service");
        return;
    }
    // Both views are copied into strings before the call, and the callback logs only when an error
    // comes back.
    notifier->notify(std::string(title), std::string(body), [](std::optional<std::string> error) {
        if (error) log_failure(*error);
    });
}

}  // namespace tabro::ui
