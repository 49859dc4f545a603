#pragma once
// The one application-wide state record: built once by the setup step, never replaced.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/daily_counters.hpp"
#include "config/settings.hpp"
#include "config/settings_file.hpp"
#include "framework/text_item.hpp"
#include "mqtt/mqtt_link.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/locked.hpp"
#include "runtime/shared_outcome.hpp"
#include "telemetry/http_client.hpp"

namespace tabro::state {

inline constexpr std::size_t printed_job_ids_kept = 500;

// How the first copy of a print id ended: its error text, none when it printed.
using PrintOutcome = runtime::SharedOutcome<std::optional<std::string>>;

struct PrintedJobIds {
    std::deque<std::string> ids;  // oldest first, at most 500
    // The ids whose first copy is still printing: copies that arrive meanwhile wait for it.
    std::map<std::string, std::shared_ptr<PrintOutcome>> printing;
};

struct AppState {
    // `file`: where the settings are saved; by default nowhere, so every save fails with
    // "no config folder" (tests that do not save).
    AppState(config::Settings loaded, std::string id, std::shared_ptr<telemetry::HttpClient> client,
             std::shared_ptr<config::SettingsFile> file = std::make_shared<config::SettingsFile>(std::nullopt))
        : settings(std::move(loaded)), settings_file(std::move(file)), machine_id(std::move(id)),
          http_client(std::move(client))
    {
    }

    runtime::Locked<config::Settings> settings;
    // Written under the settings lock, after every change.
    const std::shared_ptr<config::SettingsFile> settings_file;
    const std::string machine_id;
    mqtt::LinkSlot mqtt_link;
    runtime::Locked<PrintedJobIds> printed_job_ids;
    runtime::Locked<std::vector<std::string>> scanned_ips;
    runtime::Locked<std::map<std::string, std::shared_ptr<runtime::AsyncMutex>>> printer_locks;
    const std::shared_ptr<telemetry::HttpClient> http_client;
    runtime::Locked<std::shared_ptr<framework::TextItem>> tray_status_item;
    runtime::Locked<std::optional<std::chrono::steady_clock::time_point>> login_reload_at;
    companion::CompanionState companion;
    runtime::Locked<std::optional<std::chrono::system_clock::time_point>> last_message_at;
    std::atomic<std::uint32_t> next_popup_id{1};
};

}  // namespace tabro::state
