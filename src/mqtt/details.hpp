#pragma once
// How the POS page tells us to reach the order server, and the connection values derived
// from it. Every text is kept exactly as received; only the derived values are trimmed.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tabro::mqtt {

struct Credentials {
    std::string client_id;  // "clientId"
    std::string username;
    std::string password;   // a secret: never logged, shown, stored or sent but to the broker
};

struct TopicRef {
    std::string topic;
};

struct Details {
    std::string host;
    std::string host_address;  // "hostAddress"
    nlohmann::json port;       // as received; read only through mqtt_port_or_default
    Credentials settings;
    std::string topic;
    std::vector<TopicRef> subscribe;
};

inline constexpr std::uint16_t default_mqtt_port = 1883;

// A record, or the reader's refusal. Reads an object by its exact keys (others skipped, a
// missing "settings" refused) or the positional form [host, hostAddress, port, settings,
// topic, subscribe] of four to six elements.
using DetailsRead = std::variant<Details, std::string>;
DetailsRead read_details(nlohmann::json value);

// The trimmed "hostAddress" when it holds anything, else "host" without its scheme, port
// and path.
std::string broker_host(const Details& details);

// A broker host and a client id to connect with.
bool details_complete(const Details& details);

// The port when "port" holds a usable one (1..65535), else 1883.
std::uint16_t mqtt_port_or_default(const Details& details);

// "topic", then each "subscribe" topic, trimmed, empty ones dropped; order and repeats kept.
std::vector<std::string> collect_topics(const Details& details);

// The link key "host:port|clientId|username|password". It holds the password: compare it,
// never log or show it.
std::string link_key(const Details& details);

}  // namespace tabro::mqtt
