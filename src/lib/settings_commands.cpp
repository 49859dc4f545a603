/*
 * Serves the settings page. tb_settings_get gathers the MQTT link status, a copy of the settings,
 * the log folder and identity values into one JSON object. tb_settings_set checks an incoming
 * record and copies five of its fields into the locked stored settings. It then saves the file,
 * reapplies autostart and, when the start address changed, sends the main window there. The
 * settings lock is only taken in short scopes, released before the login item and window calls.
 */
#include "lib/settings_commands.hpp"

#include <cmath>
#include <string>

#include "config/autostart.hpp"
#include "config/builtin.hpp"
#include "config/settings_reader.hpp"
#include "config/start_url.hpp"
#include "framework/log_plugin.hpp"
#include "framework/login_item.hpp"
#include "lib/services.hpp"
#include "mqtt/mqtt_link.hpp"
#include "platform/system_info.hpp"
#include "url/page_url.hpp"

namespace tabro::lib {
namespace {

// Keys use the page's camelCase names; a zoom that is NaN or infinite is sent as null instead of a
// number.
nlohmann::json settings_json(const config::Settings& s)
{
    return {
        {"autostart", s.autostart},
        {"customUrl", s.custom_url},
        {"keepInTray", s.keep_in_tray},
        {"orderPopups", s.order_popups},
        {"pos", s.pos},
        {"trayHintShown", s.tray_hint_shown},
        {"zoom", std::isfinite(s.zoom) ? nlohmann::json(s.zoom) : nlohmann::json(nullptr)},
    };
}

// Only a change of which POS to open, or of the custom address while it is the one in use,
// moves the main window.
bool start_address_changes(const config::Settings& stored, const config::Settings& next)
{
    // A different POS always moves the window, for example switching from any POS to "custom",
    // whatever the addresses are.
    if (next.pos != stored.pos) return true;
    // With the same POS, only "custom" depends on custom_url; a custom_url edited while another
    // POS is selected leaves the window where it is.
    return next.pos == "custom" && next.custom_url != stored.custom_url;
}

}  // namespace

nlohmann::json settings_info(framework::App& app)
{
    auto& state = app_state(app);
    // Taken before the settings lock: the two are never held together.
    const auto link = mqtt::mqtt_status_snapshot(state.mqtt_link);
    // The lock guard is a temporary, so it is released at the end of this statement; the JSON is
    // built from the copy.
    const config::Settings settings = *state.settings.lock();
    // An unknown log folder is sent as an empty "logDir" string rather than left out.
    const auto logs = framework::log_folder(app.info().identifier);
    return {
        {"connected", link.connected},
        {"logDir", logs ? logs->string() : std::string()},
        {"machineId", state.machine_id},
        {"os", platform::this_os},
        {"settings", settings_json(settings)},
        {"topics", link.topics},
        {"version", app.info().version},
    };
}

void tb_settings_get(framework::App& app, const framework::Invocation& call) { call.resolve(settings_info(app)); }

void tb_settings_set(framework::App& app, const framework::Invocation& call)
{
    constexpr std::string_view command = "tb_settings_set";
    const auto value = call.required<nlohmann::json>("settings");
    // An empty result ends the command here, with no reject of its own.
    if (!value) return;
    auto read = config::read_settings(*value);
    if (!read.settings) return call.reject(framework::argument_error(command, "settings", read.error));
    const config::Settings& next = *read.settings;
    // Checked before any lock or write, so a bad custom address changes nothing stored; the
    // address is only checked while "custom" is selected.
    if (next.pos == "custom" && !config::parse_custom_url(next.custom_url))
        return call.reject("Custom address must start with https:// and be on " + std::string(config::pos_domain));

    auto& state = app_state(app);
    bool moved = false;
    {
        auto settings = state.settings.lock();
        // Compared before the assignments below, which would make both records equal.
        moved = start_address_changes(*settings, next);
        // Copied field by field rather than as a whole record, so fields the page does not own
        // keep their stored values.
        settings->pos = next.pos;
        settings->custom_url = next.custom_url;
        settings->keep_in_tray = next.keep_in_tray;
        settings->autostart = next.autostart;
        settings->order_popups = next.order_popups;
        // Saved while still locked, so the file gets exactly this record; on a failed save the
        // call is rejected, the steps below are skipped and the new values stay in memory.
        if (auto error = config::save_settings(*state.settings_file, *settings)) return call.reject(*error);
    }
    // Runs with the settings lock released, as it is handed the whole guarded settings object.
    config::apply_autostart(state.settings, *service<framework::LoginItem>(app));

    if (moved) {
        std::string address;
        {
            // Locked again to build the address from the stored settings, the machine id and the
            // version.
            auto settings = state.settings.lock();
            address = config::start_url(*settings, state.machine_id, app.info().version);
        }
        auto main = app.get_window("main");
        // Navigates only when the main window exists and the address parses as a page URL;
        // otherwise the setting is stored and the window stays put.
        if (main && url::parse_page_url(address)) main->navigate(address);
    }
    call.resolve(nullptr);
}

}  // namespace tabro::lib
