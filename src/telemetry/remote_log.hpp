#pragma once
// The outcome of every print attempt, posted to the maker's log endpoint. Fire and forget:
// the post never delays the job, and its result changes nothing but one debug line.

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "config/builtin.hpp"
#include "telemetry/http_client.hpp"

namespace tabro::telemetry {

inline constexpr std::chrono::milliseconds remote_log_timeout{10'000};

struct RemoteLogEndpoint {
    std::string url{config::remote_log_url};
    std::chrono::milliseconds timeout = remote_log_timeout;
};

// Posts the record once and returns at once; a failed post logs "logger: <error>" at debug
// level. No retry.
void post_remote_log(HttpClient& client, const nlohmann::json& record, const RemoteLogEndpoint& endpoint = {});

}  // namespace tabro::telemetry
