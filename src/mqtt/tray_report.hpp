#pragma once
// The tray shows the state of the stored link, whichever loop noticed a change: a replaced
// loop that stops, or a new one that has not connected yet, must not leave it saying
// "connected".

#include <memory>

#include "mqtt/mqtt_services.hpp"

namespace tabro::mqtt {

// Starts a task that waits for the link lock (a busy lock is not read as "not connected"),
// reads the stored link's flag and hands it to the tray hook while it still holds the lock,
// so the tray gets the readings in the order they were taken. Returns at once.
void report_link_to_tray(const std::shared_ptr<MqttServices>& services);

}  // namespace tabro::mqtt
