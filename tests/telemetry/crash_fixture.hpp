#pragma once
// A crash-report client that reports to a capture server on loopback, and the events it got.

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "telemetry/capture_server.hpp"
#include "telemetry/crash_client.hpp"
#include "telemetry/scrub.hpp"

namespace tabro::test {

inline const std::string crash_key = "0123456789abcdef0123456789abcdef";

inline std::string crash_dsn(const std::string& origin)
{
    return "http://" + crash_key + "@" + origin.substr(std::string("http://").size()) + "/42";
}

// The event inside one envelope: header line, item header line, payload.
inline nlohmann::json envelope_event(const std::string& body)
{
    std::istringstream in(body);
    std::string header, item, payload;
    std::getline(in, header);
    std::getline(in, item);
    std::getline(in, payload);
    return nlohmann::json::parse(payload);
}

inline std::vector<nlohmann::json> events_of(const CaptureServer& server)
{
    std::vector<nlohmann::json> out;
    for (const auto& r : server.requests()) out.push_back(envelope_event(r.body));
    return out;
}

// The client as the shell starts it, with the scrubbing hooks.
inline telemetry::CrashClient::Options scrubbing_options(const std::string& dsn)
{
    return {.dsn = dsn,
            .release = "tabro-desktop@3.1.1",
            .environment = "production",
            .before_send = [](nlohmann::json e) -> std::optional<nlohmann::json> {
                return telemetry::scrub_event(std::move(e));
            },
            .before_breadcrumb = [](nlohmann::json b) -> std::optional<nlohmann::json> {
                return telemetry::scrub_breadcrumb(std::move(b));
            }};
}

// No proxy from the machine's environment may take loopback traffic elsewhere.
struct NoProxy {
    ScopedEnv a{"HTTP_PROXY", std::nullopt}, b{"http_proxy", std::nullopt};
    ScopedEnv c{"HTTPS_PROXY", std::nullopt}, d{"https_proxy", std::nullopt};
};

}  // namespace tabro::test
