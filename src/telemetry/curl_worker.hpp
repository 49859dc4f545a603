#pragma once
// HTTP requests sent from a thread of their own through curl's multi interface, so a slow or
// unreachable host holds up no task, no printer lookup and no print job. Each request is sent
// once; its response is released as soon as the status line and headers are in.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tabro::telemetry {

struct HttpRequest {
    std::string url;
    std::string body;                  // sent as a POST
    std::vector<std::string> headers;  // "Name: value"
    std::string user_agent;
    std::chrono::milliseconds timeout{10'000};  // until the response's headers are in
    // Set: exactly this proxy ("" for none), whatever the environment says. Unset: curl takes
    // the proxy from the standard environment variables.
    std::optional<std::string> proxy;
};

struct HttpOutcome {
    long status = 0;    // the response's status code; 0 when no response arrived
    std::string error;  // why no response arrived
};

using HttpDone = std::function<void(const HttpOutcome&)>;

class CurlWorker {
public:
    CurlWorker();
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    // Queues the request and returns at once; `done` runs later on the worker's thread.
    void submit(HttpRequest request, HttpDone done);

    // Waits until every request submitted so far has finished, at most `limit`.
    // True when none is left.
    bool wait_idle(std::chrono::milliseconds limit);

    // Abandons what is still queued or in flight (their `done` never runs) and ends the thread.
    void stop();

private:
    struct Queued {
        HttpRequest request;
        HttpDone done;
    };
    void loop();
    void finished();

    void* multi_;  // CURLM*
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Queued> queue_;
    std::size_t outstanding_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tabro::telemetry
