/*
 * Implements the bounded request queue with an eventfd used as a wake counter, and the MQTT
 * topic-filter check. Other threads push requests under the mutex and bump the eventfd. The loop
 * side drains the queue with take_all and resets the counter with clear_wake. close empties the
 * queue and wakes any pusher still waiting, so that it returns false.
 */
#include "mqtt/request_queue.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "text/unicode_text.hpp"

namespace tabro::mqtt {

RequestQueue::RequestQueue(std::size_t capacity) : capacity_(capacity)
{
    // The eventfd is non-blocking, so clear_wake on a counter already at zero returns at once
    // instead of stalling the loop.
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) throw std::runtime_error("eventfd failed");
}

RequestQueue::~RequestQueue() { ::close(wake_fd_); }

bool RequestQueue::push(const Request& request, std::chrono::milliseconds limit)
{
    std::unique_lock g(mutex_);
    // Waits while the queue is full. Within the limit, a close or a take_all notifies the waiter
    // and ends the wait.
    if (!room_.wait_for(g, limit, [this] { return closed_ || requests_.size() < capacity_; })) return false;
    if (closed_) return false;
    requests_.push_back(request);
    // Unlocks before waking, so the loop never wakes into a mutex that is still held.
    g.unlock();
    wake();
    return true;
}

std::deque<Request> RequestQueue::take_all()
{
    std::deque<Request> taken;
    {
        std::lock_guard g(mutex_);
        taken.swap(requests_);
    }
    room_.notify_all();
    return taken;
}

void RequestQueue::clear_wake()
{
    std::uint64_t count = 0;
    (void)!::read(wake_fd_, &count, sizeof count);
}

void RequestQueue::request_stop()
{
    {
        std::lock_guard g(mutex_);
        stop_ = true;
    }
    wake();
}

bool RequestQueue::stop_requested() const
{
    std::lock_guard g(mutex_);
    return stop_;
}

void RequestQueue::close()
{
    {
        std::lock_guard g(mutex_);
        closed_ = true;
        // Drops requests that were never taken; an ended loop would not run them.
        requests_.clear();
    }
    room_.notify_all();
}

void RequestQueue::wake()
{
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

bool valid_topic_filter(const std::string& filter)
{
    if (filter.empty() || filter.size() > 65535 || !text::is_valid_utf8(filter)) return false;
    if (filter.find('\0') != std::string::npos) return false;
    std::size_t level_start = 0;
    // Runs one step past the end so the last level is also checked: "a/+/#" passes, while "a/#/b"
    // and "a+/b" fail. Empty levels, as in "a//b", are allowed.
    for (std::size_t i = 0; i <= filter.size(); ++i) {
        if (i < filter.size() && filter[i] != '/') continue;
        const std::string_view level(filter.data() + level_start, i - level_start);
        const bool has_wildcard = level.find_first_of("+#") != std::string_view::npos;
        if (has_wildcard && level != "+" && level != "#") return false;
        if (level == "#" && i != filter.size()) return false;
        level_start = i + 1;
    }
    return true;
}

}  // namespace tabro::mqtt
