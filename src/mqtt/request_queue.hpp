#pragma once
// The road from other tasks into a link's event loop: a bounded queue of requests that only
// the loop drains, an eventfd that wakes the loop when one arrives, and the stop request of a
// replaced link. Once the loop has ended the queue is closed and refuses everything.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace tabro::mqtt {

inline constexpr std::size_t request_queue_capacity = 64;

struct Request {
    enum class Kind { subscribe, disconnect };
    Kind kind;
    std::string topic;  // subscribe only; always QoS 1
};

class RequestQueue {
public:
    explicit RequestQueue(std::size_t capacity = request_queue_capacity);
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Queues a request, waiting at most `limit` for room. False when the queue is closed or
    // still full after the wait.
    bool push(const Request& request, std::chrono::milliseconds limit);

    // The loop's side: every queued request, oldest first.
    std::deque<Request> take_all();
    // Readable while requests wait or a stop was asked for; the loop polls it.
    int wake_fd() const { return wake_fd_; }
    void clear_wake();

    // Asks the loop to disconnect and end.
    void request_stop();
    bool stop_requested() const;

    // The loop has ended: refuse every later request.
    void close();

private:
    void wake();

    const std::size_t capacity_;
    int wake_fd_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<Request> requests_;
    bool closed_ = false;
    bool stop_ = false;
};

// A topic filter by the MQTT 3.1.1 rules: not empty, UTF-8 without NUL, at most 65,535 bytes,
// "#" only as the whole last level, "+" only as a whole level.
bool valid_topic_filter(const std::string& filter);

}  // namespace tabro::mqtt
