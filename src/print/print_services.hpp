#pragma once
// What printing needs from the rest of the program. The shell fills it once at start; tests
// fill it with their own stand-ins. A hook left empty does nothing.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "companion/daily_counters.hpp"
#include "state/app_state.hpp"
#include "platform/print_spooler.hpp"
#include "print/network_send.hpp"

namespace tabro::print {

struct PrintServices {
    state::AppState& state;
    boost::asio::any_io_executor executor;  // the async run time
    boost::asio::any_io_executor one_thread;  // the run time's single thread: print jobs and network sends
    boost::asio::thread_pool& blocking;     // the blocking pool
    platform::PrintSpooler& spooler;

    // The shell: an event to the page of the main window, and a message dialog
    // (kind, title, text, detail) that returns at once.
    std::function<void(const std::string& channel, const nlohmann::json& payload)> emit_to_main;
    std::function<void(std::string kind, std::string title, std::string text, std::string detail)> show_message_dialog;

    // Telemetry: the remote log post (a task of its own; never awaited) and a rate-limited
    // event (kind, message, optional extra tag name and value).
    std::function<void(nlohmann::json record)> post_remote_log;
    std::function<void(std::string kind, std::string message, std::optional<std::pair<std::string, std::string>> tag)>
        record_telemetry_event;

    NetworkLimits network_limits;
    std::chrono::milliseconds retry_pause{1000};
    companion::Clock clock = std::chrono::system_clock::now;
};

}  // namespace tabro::print
