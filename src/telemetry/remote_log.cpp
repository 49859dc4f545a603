#include "telemetry/remote_log.hpp"

#include "runtime/log.hpp"

namespace tabro::telemetry {

void post_remote_log(HttpClient& client, const nlohmann::json& record, const RemoteLogEndpoint& endpoint)
{
    client.post_json(endpoint.url, record, endpoint.timeout, [](const HttpOutcome& outcome) {
        // Any answer counts: its status and body are not looked at.
        if (outcome.status == 0) log::get(log::print)->debug("logger: {}", outcome.error);
    });
}

}  // namespace tabro::telemetry
