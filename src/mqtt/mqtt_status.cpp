/*
 * Implements the loop-ended flag and the status snapshot declared in mqtt_link.hpp.
 */
#include "mqtt/mqtt_link.hpp"

namespace tabro::mqtt {

bool LoopTask::finished() const
{
    std::lock_guard g(mutex_);
    return finished_;
}

void LoopTask::mark_finished()
{
    {
        std::lock_guard g(mutex_);
        finished_ = true;
    }
    // Notifies after the lock is released, and the waiting predicate also covers a mark made
    // before anyone waits.
    ended_.notify_all();
}

bool LoopTask::wait_finished(std::chrono::milliseconds limit) const
{
    std::unique_lock g(mutex_);
    return ended_.wait_for(g, limit, [this] { return finished_; });
}

MqttStatus mqtt_status_snapshot(LinkSlot& slot)
{
    // try_lock rather than waiting: a connect task that holds the slot makes this read as empty.
    auto held = slot.lock.try_lock();
    if (!held || !slot.link) return {};
    MqttStatus status;
    status.connected = *slot.link->connected->lock();
    auto topics = slot.link->topics->lock();
    // The set is ordered, so the list comes out ascending.
    status.topics.assign(topics->begin(), topics->end());
    return status;
}

}  // namespace tabro::mqtt
