#pragma once
// The one HTTP client of the program, shared by every remote-log post: its own sending thread,
// the user agent on every request, certificates checked, proxies from the standard
// environment variables.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "telemetry/curl_worker.hpp"

namespace tabro::telemetry {

class HttpClient {
public:
    explicit HttpClient(std::string user_agent);
    const std::string& user_agent() const { return user_agent_; }

    // Posts `body` as compact JSON ("application/json") and returns at once; `done` runs on
    // the client's thread with the outcome.
    void post_json(std::string url, const nlohmann::json& body, std::chrono::milliseconds timeout, HttpDone done);

    // Waits until every post so far has finished, at most `limit` (tests).
    bool wait_idle(std::chrono::milliseconds limit) { return worker_->wait_idle(limit); }

private:
    std::string user_agent_;
    std::unique_ptr<CurlWorker> worker_;
};

}  // namespace tabro::telemetry
