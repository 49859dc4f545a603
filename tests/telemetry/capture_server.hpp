#pragma once
// An HTTP/1.1 listener on 127.0.0.1 (a free port) that keeps every request it gets and either
// answers each with a fixed status or never answers at all.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tabro::test {

struct CapturedRequest {
    std::string method;
    std::string target;                          // path and query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class CaptureServer {
public:
    // `status`: the answer to every request; nothing: accept, read, and stay silent.
    explicit CaptureServer(std::optional<int> status = 200);
    ~CaptureServer();
    CaptureServer(const CaptureServer&) = delete;
    CaptureServer& operator=(const CaptureServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<CapturedRequest> requests() const;
    // Waits until at least `count` requests are in.
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    void serve();

    std::optional<int> status_;
    int fd_ = -1;
    int port_ = 0;
    bool stopping_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<CapturedRequest> requests_;
    std::vector<int> held_;  // silent connections, closed at the end
    std::thread thread_;
};

// A port on 127.0.0.1 that is bound but never listens, so connects are refused, and no other
// program can take it while this lives.
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace tabro::test
