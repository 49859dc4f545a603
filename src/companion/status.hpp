#pragma once
// The companion status the POS page shows: whether orders arrive, today's counts, how each
// printer fared last, and which helpful features are off. Built afresh for every call; it
// only reads the shared state (apart from starting a new day for the counters).

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "companion/daily_counters.hpp"
#include "framework/app.hpp"
#include "framework/invocation.hpp"
#include "framework/page.hpp"
#include "state/app_state.hpp"
#include "print/printer_result.hpp"
#include "print/system_printers.hpp"

namespace tabro::companion {

struct StatusServices {
    state::AppState& state;
    boost::asio::thread_pool& blocking;
    std::string version;  // the application's version text
    // Blocking; runs on the blocking pool. A throw counts as no printers.
    std::function<std::vector<print::SystemPrinter>()> list_system_printers;
    // The day the counters belong to is read from this clock.
    Clock clock = std::chrono::system_clock::now;
    // The system's name for this computer when no COMPUTERNAME is set.
    std::function<std::optional<std::string>()> host_name;
};

// The status object, or the rejection text.
using StatusResult = std::variant<nlohmann::json, std::string>;

boost::asio::awaitable<StatusResult> build_companion_status(StatusServices& services, const framework::Page& caller);

// One printer entry; "lastResult", "lastAt" and "detail" are null without a record.
nlohmann::json describe_printers(std::string name, std::string kind, bool is_default, const print::PrinterResult* record);

// COMPUTERNAME unchanged when it is valid UTF-8 and not blank; else the host name under the
// same rule; else nothing.
std::optional<std::string> device_name(const std::function<std::optional<std::string>()>& host_name);

// RFC 3339 in local time with the numeric offset (never "Z"); a fraction of 3, 6 or 9 digits
// only when the time has one.
std::string rfc3339_local(std::chrono::system_clock::time_point at);

// The command: no arguments; resolves with the status or is rejected with "not allowed".
boost::asio::awaitable<void> tb_status(framework::App& app, framework::Invocation call);

}  // namespace tabro::companion
