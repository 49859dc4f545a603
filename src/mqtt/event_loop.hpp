#pragma once
// A link's event loop: connects, subscribes the link's topics after every acknowledgement,
// routes incoming messages, and reconnects with a back-off. It runs on a thread of its own,
// which is the only thread that touches the link's MQTT connection.

#include <memory>
#include <string>

#include "mqtt/first_result.hpp"
#include "mqtt/mqtt_link.hpp"
#include "mqtt/mqtt_services.hpp"
#include "mqtt/session.hpp"

namespace tabro::mqtt {

struct LoopStart {
    std::shared_ptr<MqttServices> services;
    ClientOptions options;
    std::string broker_host;  // for the connected line
    std::shared_ptr<runtime::Locked<bool>> connected;
    std::shared_ptr<TopicSet> topics;
    std::shared_ptr<RequestQueue> client;
    FirstResultSender first_result;
};

// Starts the loop on its own thread; the handle tells when it has ended. An exception that
// escapes the loop is reported and ends only the loop. Once it has ended, however, its link
// counts as not connected, and the tray is told the stored link's state.
std::shared_ptr<LoopTask> start_event_loop(LoopStart start);

// The loop itself, on the calling thread. Returns after a refused login or a stop request.
void mqtt_event_loop(const std::shared_ptr<MqttServices>& services, Session& session, const std::string& broker_host,
                     runtime::Locked<bool>& connected, TopicSet& topics, FirstResultSender& first_result);

}  // namespace tabro::mqtt
