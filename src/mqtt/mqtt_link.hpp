#pragma once
// The one live order-server connection, and the snapshot that readers take without waiting.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mqtt/request_queue.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/locked.hpp"

namespace tabro::mqtt {

using TopicSet = runtime::Locked<std::set<std::string>>;

// Tells whether a link's event loop has ended; releasing it neither stops nor awaits the loop.
class LoopTask {
public:
    bool finished() const;
    void mark_finished();
    // True once the loop has ended; false after the limit (tests and shutdown of tests).
    bool wait_finished(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    bool finished_ = false;
};

struct MqttLink {
    std::string key;  // holds the password: compared, never logged or shown
    std::shared_ptr<RequestQueue> client;  // the request queue into the link's event loop
    std::shared_ptr<TopicSet> topics = std::make_shared<TopicSet>();
    std::shared_ptr<runtime::Locked<bool>> connected = std::make_shared<runtime::Locked<bool>>(false);
    std::shared_ptr<LoopTask> task;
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
