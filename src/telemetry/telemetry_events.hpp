#pragma once
// Field troubles that are not crashes ("print-failed", "mqtt-login-refused",
// "mqtt-down-10min"), sent as warnings through the crash-report client, at most one per kind
// in any 600 s; the others are dropped without a trace.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "telemetry/crash_client.hpp"

namespace tabro::telemetry {

inline constexpr std::chrono::seconds telemetry_window{600};

using ExtraTag = std::optional<std::pair<std::string, std::string>>;

class TelemetryEvents {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit TelemetryEvents(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    // Without a client nothing happens and no window starts. The message is scrubbed; the
    // tag "kind" and the extra tag go with this one event only.
    void record(CrashClient* client, const std::string& kind, const std::string& message, const ExtraTag& tag);

private:
    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, std::chrono::steady_clock::time_point> last_sent_;
};

// Through the process-wide window map and the client bound for this run.
void record_telemetry_event(std::string kind, std::string message, ExtraTag tag);

}  // namespace tabro::telemetry
