#include "mqtt/mqtt_link.hpp"

namespace tabro::mqtt {

MqttStatus mqtt_status_snapshot(LinkSlot& slot)
{
    auto held = slot.lock.try_lock();
    if (!held || !slot.link) return {};
    MqttStatus status;
    status.connected = *slot.link->connected.lock();
    auto topics = slot.link->topics.lock();
    status.topics.assign(topics->begin(), topics->end());
    return status;
}

}  // namespace tabro::mqtt
