/*
 * Builds the callbacks the order link uses to reach the application state, printing and the user
 * interface. The services live in one heap bundle together with the state and print services they
 * refer to. The callbacks capture app by reference, so app must outlive the returned services.
 */
#include "lib/mqtt_wiring.hpp"

#include <stdexcept>
#include <string>

#include "bridge/page_emitter.hpp"
#include "state/app_state.hpp"
#include "telemetry/crash_client.hpp"
#include "telemetry/telemetry_events.hpp"
#include "ui/main_window.hpp"
#include "ui/message_dialog.hpp"
#include "ui/notification.hpp"
#include "ui/order_popup.hpp"
#include "ui/tray.hpp"

namespace tabro::lib {

std::shared_ptr<mqtt::MqttServices> make_mqtt_services(framework::App& app, std::shared_ptr<print::PrintServices> print)
{
    auto state = app.state<state::AppState>();
    // A null print argument is refused with the same exception as a missing state.
    if (!state || !print) throw std::logic_error("order link services asked for before the application state was set up");

    // Keeps alive everything the services refer to.
    struct Bundle {
        std::shared_ptr<state::AppState> state;
        std::shared_ptr<print::PrintServices> print;
        mqtt::MqttServices services;
    };
    // The services are built from references into the state and print objects that the same bundle
    // keeps alive.
    auto bundle = std::make_shared<Bundle>(Bundle{.state = state, .print = print, .services = {*state, *print}});
    mqtt::MqttServices& services = bundle->services;
    // Both hooks are copied from the print services, so the order link reaches the page and
    // dialogs exactly as printing does.
    services.emit_to_main = print->emit_to_main;
    services.show_message_dialog = print->show_message_dialog;
    services.show_notification = [&app](std::string title, std::string body) { ui::show_notification(app, title, body); };
    services.open_order_popup = [&app](std::string title, std::string url, double width, double height, bool on_top) {
        ui::open_order_popup(app, std::move(title), std::move(url), width, height, on_top);
    };
    services.reload_main_window = [&app] { ui::reload_main_window(app); };
    services.restart = [&app] { app.restart(); };
    services.set_tray_order_status = [&app](bool connected) { ui::queue_tray_order_status(app, connected); };
    services.record_telemetry_event = telemetry::record_telemetry_event;
    services.add_breadcrumb = telemetry::add_breadcrumb;
    // This is the aliasing constructor: the pointer points at the services, but ownership belongs
    // to the whole bundle.
    return {bundle, &bundle->services};
}

}  // namespace tabro::lib
