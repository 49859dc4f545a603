#pragma once
// What the channel dispatcher reaches outside the bridge, gathered in one place so the
// dispatcher is tested with stand-ins and the program fills it from the application.

#include <functional>
#include <memory>
#include <string_view>

#include "framework/app.hpp"
#include "mqtt/mqtt_services.hpp"
#include "state/app_state.hpp"
#include "print/network_scan.hpp"
#include "print/print_services.hpp"

namespace tabro::bridge {

// A message dialog (kind, title, text, detail) that returns without waiting for the user.
using ShowMessageDialog =
    std::function<void(std::string_view kind, std::string_view title, std::string_view text, std::string_view detail)>;

struct DispatcherServices {
    framework::App& app;
    state::AppState& state;
    print::PrintServices& print;
    ShowMessageDialog show_message_dialog;
    // Opens the developer tools of a window, or closes them when open.
    std::function<void(framework::Window&)> toggle_devtools;
    print::ScanOptions scan_options;
    // The order link's services; connect tasks keep them alive.
    std::shared_ptr<mqtt::MqttServices> mqtt;
};

// The dialog hook of the program: the application's message dialogs.
ShowMessageDialog app_message_dialog(framework::App& app);

// The print services the setup step registered with the application (std::logic_error before).
std::shared_ptr<print::PrintServices> app_print_services(framework::App& app);

// The order link services the setup step registered (std::logic_error before).
std::shared_ptr<mqtt::MqttServices> app_mqtt_services(framework::App& app);

// Services for one dispatch. `print` must outlive the result.
DispatcherServices app_dispatcher_services(framework::App& app, print::PrintServices& print);

}  // namespace tabro::bridge
