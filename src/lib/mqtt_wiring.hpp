#pragma once
// What the order link reaches of the rest of the program: the application state, printing,
// the main window's page, notifications, dialogs, pop-ups, the tray and the restart.

#include <memory>

#include "framework/app.hpp"
#include "mqtt/mqtt_services.hpp"
#include "print/print_services.hpp"

namespace tabro::lib {

// Built once the application state is registered (throws std::logic_error before that).
// The telemetry hooks stay empty until telemetry is wired.
std::shared_ptr<mqtt::MqttServices> make_mqtt_services(framework::App& app, std::shared_ptr<print::PrintServices> print);

}  // namespace tabro::lib
