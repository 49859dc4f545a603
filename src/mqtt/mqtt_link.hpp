#pragma once
// The one live order-server connection, and the snapshot that readers take without waiting.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/async_mutex.hpp"
#include "runtime/locked.hpp"

namespace tabro::mqtt {

struct MqttLink {
    std::string key;
    runtime::Locked<bool> connected;
    runtime::Locked<std::set<std::string>> topics;
};

// The link slot of the application state: the asynchronous lock guards which link is stored.
struct LinkSlot {
    runtime::AsyncMutex lock;
    std::unique_ptr<MqttLink> link;  // empty: no link
};

struct MqttStatus {
    bool connected = false;
    std::vector<std::string> topics;  // ascending
};

// Never waits: a busy or empty slot reads as not connected with no topics.
MqttStatus mqtt_status_snapshot(LinkSlot& slot);

}  // namespace tabro::mqtt
