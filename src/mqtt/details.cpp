/*
 * Derives the values used to reach the broker from a Details record that is kept exactly as
 * received. It trims the host and topic texts, picks a port and builds the key that tells whether
 * two records name the same link. details_complete and link_key both build on broker_host, and
 * link_key also builds on mqtt_port_or_default.
 */
#include "mqtt/details.hpp"

#include <string_view>

#include "text/unicode_text.hpp"

namespace tabro::mqtt {
namespace {

// A port text: blanks around it, an optional "+", then decimal digits with a value 1..65535.
std::uint16_t port_from_text(std::string_view text)
{
    text = text::trim_white_space(text);
    // A sign is allowed only at the front: "+8080 " gives 8080, while "8+0" hits the digit check
    // and falls back.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return default_mqtt_port;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return default_mqtt_port;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Stopping as soon as the value passes 65535 keeps a long digit run from overflowing:
        // "70000" returns 1883 once the fifth digit is read.
        if (value > 65535) return default_mqtt_port;
    }
    // Zero is not a usable port, so "0" and "000" also give 1883.
    return value == 0 ? default_mqtt_port : static_cast<std::uint16_t>(value);
}

}  // namespace

std::string broker_host(const Details& details)
{
    const std::string_view address = text::trim_white_space(details.host_address);
    if (!address.empty()) return std::string(address);

    std::string_view host = text::trim_white_space(details.host);
    if (auto scheme_end = host.find("://"); scheme_end != std::string_view::npos) {
        host.remove_prefix(scheme_end + 3);
        host = host.substr(0, host.find("://"));
    }
    return std::string(host.substr(0, host.find_first_of("/:")));
}

bool details_complete(const Details& details)
{
    return !broker_host(details).empty() && !details.settings.client_id.empty();
}

std::uint16_t mqtt_port_or_default(const Details& details)
{
    const nlohmann::json& port = details.port;
    if (port.is_number_integer()) {
        // An unsigned value is checked as unsigned and a signed one as signed, so a negative port
        // never passes through the cast.
        const bool usable = port.is_number_unsigned() ? port.get<std::uint64_t>() <= 65535
                                                      : port.get<std::int64_t>() >= 0 && port.get<std::int64_t>() <= 65535;
        const auto value = usable ? static_cast<std::uint16_t>(port.get<std::int64_t>()) : 0;
        return value != 0 ? value : default_mqtt_port;
    }
    if (port.is_string()) return port_from_text(port.get_ref<const std::string&>());
    return default_mqtt_port;
}

std::vector<std::string> collect_topics(const Details& details)
{
    std::vector<std::string> topics;
    auto add = [&topics](std::string_view topic) {
        topic = text::trim_white_space(topic);
        if (!topic.empty()) topics.emplace_back(topic);
    };
    add(details.topic);
    for (const auto& ref : details.subscribe) add(ref.topic);
    return topics;
}

std::string link_key(const Details& details)
{
    const Credentials& login = details.settings;
    // Uses the derived port, so a missing port and a port of 1883 give the same key.
    return broker_host(details) + ":" + std::to_string(mqtt_port_or_default(details)) + "|" + login.client_id + "|" +
           login.username + "|" + login.password;
}

}  // namespace tabro::mqtt
