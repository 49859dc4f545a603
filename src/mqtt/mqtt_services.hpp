#pragma once
// What the order link needs from the rest of the program. The shell fills it once at start;
// tests fill it with their own stand-ins. A hook left empty does nothing.

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "companion/daily_counters.hpp"
#include "print/print_services.hpp"
#include "state/app_state.hpp"

namespace tabro::mqtt {

// The link's waits; the program keeps these, tests shorten them.
struct LinkTimings {
    std::chrono::milliseconds first_retry{1000};  // back-off: doubles after every failure...
    std::chrono::milliseconds longest_retry{30'000};  // ...up to this
    std::chrono::milliseconds first_result_wait{20'000};
    // How long a task that holds the link lock may wait for room in a link's request queue.
    std::chrono::milliseconds queue_wait{5000};
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::seconds down_alarm{600};
    std::chrono::seconds login_reload_guard{10'800};
};

struct MqttServices {
    state::AppState& state;
    // Print jobs from the order server go through the same handler as the page's; its run
    // time and blocking pool serve the link too.
    print::PrintServices& print;

    // The shell.
    std::function<void(const std::string& channel, const nlohmann::json& payload)> emit_to_main;
    std::function<void(std::string title, std::string body)> show_notification;
    std::function<void(std::string kind, std::string title, std::string text, std::string detail)> show_message_dialog;
    std::function<void(std::string title, std::string url, double width, double height, bool on_top)> open_order_popup;
    std::function<void()> reload_main_window;
    std::function<void()> restart;
    // The tray's status line. Called with the link lock held (the stored link's state, see
    // tray_report.hpp): it must queue the change without waiting, keeping the call order.
    std::function<void(bool connected)> set_tray_order_status;

    // Telemetry: a rate-limited event (kind, message, optional extra tag name and value) and a
    // crash-report breadcrumb (category, message).
    std::function<void(std::string kind, std::string message, std::optional<std::pair<std::string, std::string>> tag)>
        record_telemetry_event;
    std::function<void(std::string category, std::string message)> add_breadcrumb;

    LinkTimings timings;
    companion::Clock clock = std::chrono::system_clock::now;
};

}  // namespace tabro::mqtt
