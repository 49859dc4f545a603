/*
 * Fills the dispatcher's services from the application. The dialog hook wraps the application's
 * message dialogs, and the print and order link services are looked up in the application's
 * registered state. app_dispatcher_services gathers them, taking the shared state from the print
 * services. Both lookups throw std::logic_error until the setup step has registered them, so a
 * dispatch must come after setup.
 */
#include "bridge/dispatcher_services.hpp"

#include <stdexcept>
#include <string>

#include "ui/message_dialog.hpp"

namespace tabro::bridge {

ShowMessageDialog app_message_dialog(framework::App& app)
{
    // The lambda captures the application by reference, so the hook must not outlive it.
    return [&app](std::string_view kind, std::string_view title, std::string_view text, std::string_view detail) {
        ui::show_message_dialog(app, kind, title, text, detail);
    };
}

std::shared_ptr<print::PrintServices> app_print_services(framework::App& app)
{
    if (auto registered = app.state<print::PrintServices>()) return registered;
    throw std::logic_error("print services asked for before the setup step registered them");
}

std::shared_ptr<mqtt::MqttServices> app_mqtt_services(framework::App& app)
{
    if (auto registered = app.state<mqtt::MqttServices>()) return registered;
    throw std::logic_error("order link services asked for before the setup step registered them");
}

DispatcherServices app_dispatcher_services(framework::App& app, print::PrintServices& print)
{
    return DispatcherServices{
        .app = app,
        .state = print.state,
        .print = print,
        .show_message_dialog = app_message_dialog(app),
        .toggle_devtools = framework::toggle_devtools,
        .scan_options = {},
        .mqtt = app_mqtt_services(app),
    };
}

}  // namespace tabro::bridge
