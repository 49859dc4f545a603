#include "ui/notification.hpp"

#include <optional>
#include <string>

#include "framework/notifier.hpp"
#include "runtime/log.hpp"

namespace tabro::ui {

void show_notification(framework::App& app, std::string_view title, std::string_view body)
{
    auto notifier = app.state<framework::Notifier>();
    std::optional<std::string> error;
    if (notifier)
        error = notifier->notify(std::string(title), std::string(body));
    else
        error = "no notification service";
    if (error) log::get(log::ui)->warn("notification: {}", log::outside_text(*error));
}

}  // namespace tabro::ui
