#include "telemetry/http_client.hpp"

namespace tabro::telemetry {

HttpClient::HttpClient(std::string user_agent)
    : user_agent_(std::move(user_agent)), worker_(std::make_unique<CurlWorker>())
{
}

void HttpClient::post_json(std::string url, const nlohmann::json& body, std::chrono::milliseconds timeout,
                           HttpDone done)
{
    worker_->submit({.url = std::move(url),
                     // Text that is not UTF-8 is sent as U+FFFD rather than failing the whole record.
                     .body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                     .headers = {"Content-Type: application/json"},
                     .user_agent = user_agent_,
                     .timeout = timeout},
                    std::move(done));
}

}  // namespace tabro::telemetry
