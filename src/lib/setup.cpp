/*
 * Builds the program's shared state in a fixed order. Settings and machine id come first, since
 * the crash-report scope and AppState need them. The HTTP client follows, then AppState, whose
 * registration must come before the print and MQTT services. The menu, tray and main window come
 * last. Any error text returned ends the start.
 */
#include "lib/setup.hpp"

#include "config/autostart.hpp"
#include "config/paths.hpp"
#include "config/settings_file.hpp"
#include "framework/login_item.hpp"
#include "machine/machine_id.hpp"
#include "mqtt/mqtt_services.hpp"
#include "print/print_services.hpp"
#include "runtime/log.hpp"
#include "runtime/runtime.hpp"
#include "lib/mqtt_wiring.hpp"
#include "lib/print_wiring.hpp"
#include "lib/services.hpp"
#include "ui/app_menu.hpp"
#include "ui/main_window.hpp"
#include "ui/tray.hpp"

namespace tabro::lib {
std::optional<std::string> setup(framework::App& app, std::span<const std::string> process_args,
                                 CrashReporting& crash_reporting)
{
    const std::string& version = app.info().version;

    // Settings: the defaults, silently, whenever the file cannot be had. A refused file is
    // kept aside (settings.json.bad) by the first save.
    const auto path = config::settings_path();
    auto loaded = config::load_settings(path);
    auto settings_file = std::make_shared<config::SettingsFile>(path, loaded.rejected);

    const std::string machine_id = machine::load_machine_id(config::config_folder());

    // Set before anything below can fail, so a crash in the rest of setup carries the machine id
    // and POS.
    crash_reporting.set_scope(machine_id, loaded.settings.pos);

    log::get(log::lib)->info("Tabro desktop {} starting", version);

    std::shared_ptr<telemetry::HttpClient> http_client;
    try {
        // A failure to construct the client becomes setup's error text instead of propagating.
        http_client = std::make_shared<telemetry::HttpClient>("TabroDesktop/" + version);
    } catch (const std::exception& e) {
        return e.what();
    }

    auto state = std::make_shared<state::AppState>(std::move(loaded.settings), machine_id, std::move(http_client),
                                            std::move(settings_file));
    app.manage<state::AppState>(state);
    // Order matters: make_mqtt_services looks up the print services registered here, and these are
    // built on the AppState above.
    app.manage<print::PrintServices>(make_print_services(app));
    app.manage<mqtt::MqttServices>(make_mqtt_services(app, service<print::PrintServices>(app)));

    if (auto error = ui::build_app_menu(app)) return error;
    if (auto error = ui::build_tray(app)) return error;
    if (auto error = ui::build_main_window(app, process_args)) return error;

    // Done last; an error from the menu, tray or window returns before the login item is touched.
    config::apply_autostart(state->settings, *service<framework::LoginItem>(app));
    return std::nullopt;
}

}  // namespace tabro::lib
