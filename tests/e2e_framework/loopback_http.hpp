#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 (a free port) serving fixed pages and redirects, for
// pages of a "remote" origin in tests with real windows; it notes every request it gets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tabro::testing {

// A listening socket on 127.0.0.1 at a free port.
inline int listen_on_loopback(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("loopback server failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

class LoopbackHttp {
public:
    LoopbackHttp()
    {
        fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttp()
    {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

    void page(const std::string& path, std::string html)
    {
        std::lock_guard lock(mutex_);
        pages_[path] = std::move(html);
    }
    // A "302 Found" to `location`.
    void redirect(const std::string& path, std::string location)
    {
        std::lock_guard lock(mutex_);
        redirects_[path] = std::move(location);
    }
    // "METHOD /path?query" of each request so far, in order.
    std::vector<std::string> requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Connections taken so far, asking for something or not.
    int connections() const { return connections_; }
    // "http://127.0.0.1:PORT" (or another loopback host name for a second origin).
    std::string origin(const std::string& host = "127.0.0.1") const
    {
        return "http://" + host + ":" + std::to_string(port_);
    }

private:
    void serve()
    {
        while (!stopping_) {
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++connections_;
            // A connection that never asks for anything must not hold the server up for long.
            timeval limit{5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            auto start = request.find(' ') + 1;
            std::string target = request.substr(start, request.find(' ', start) - start);
            std::string path = target.substr(0, target.find('?'));
            std::string body, status = "200 OK", location;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request.substr(0, start) + target);
                auto it = pages_.find(path);
                auto moved = redirects_.find(path);
                if (moved != redirects_.end()) {
                    status = "302 Found";
                    location = "Location: " + moved->second + "\r\n";
                } else if (it == pages_.end()) {
                    status = "404 Not Found";
                } else {
                    body = it->second;
                }
            }
            std::string response = "HTTP/1.0 " + status + "\r\n" + location
                                   + "Content-Type: text/html; charset=utf-8\r\n"
                                   "Cache-Control: no-store\r\nContent-Length: " + std::to_string(body.size())
                                   + "\r\nConnection: close\r\n\r\n" + body;
            for (std::size_t sent = 0; sent < response.size();) {
                auto n = ::write(client, response.data() + sent, response.size() - sent);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    std::map<std::string, std::string> redirects_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A loopback address where nothing listens: a connection to it is refused at once.
inline std::string unreachable_origin(const std::string& host = "127.0.0.1")
{
    int port = 0;
    ::close(listen_on_loopback(port));
    return "http://" + host + ":" + std::to_string(port);
}

// A loopback origin that takes connections and never answers: a navigation to it stays
// provisional for as long as the test needs.
class StalledHttp {
public:
    StalledHttp()
    {
        fd_ = listen_on_loopback(port_);
    }
    ~StalledHttp() { ::close(fd_); }
    StalledHttp(const StalledHttp&) = delete;
    StalledHttp& operator=(const StalledHttp&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace tabro::testing
