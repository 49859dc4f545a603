#pragma once
// The task behind each "connect-mqtt": it keeps the stored link when the details are the same
// and its loop still runs, else replaces it, and answers "connect-mqtt-reply" to the page.
// It is the only code that stores or replaces the link.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/page.hpp"
#include "mqtt/details.hpp"
#include "mqtt/mqtt_services.hpp"

namespace tabro::mqtt {

inline constexpr std::string_view details_incomplete = "MQTT details are incomplete";
inline constexpr std::string_view not_reached_yet = "Could not reach the order server yet; still trying";
inline constexpr std::string_view request_not_sent = "Failed to send mqtt requests to eventloop";

boost::asio::awaitable<void> connect_mqtt_task(std::shared_ptr<MqttServices> services,
                                               std::shared_ptr<framework::Page> page, Details details);

// The bridge's subscribe: adds the topic to the stored link's set (also when the request then
// fails) and asks its loop to subscribe it at QoS 1. Nothing when the request is queued, else
// "not connected" or "Failed to send mqtt requests to eventloop".
boost::asio::awaitable<std::optional<std::string>> subscribe_topic(MqttServices& services, std::string topic);

}  // namespace tabro::mqtt
