/*
 * Runs one background thread that accepts connections on a loopback listener and reads one request
 * from each. It stores the request, then either writes a fixed answer and closes, or keeps the
 * socket open in held_. mutex_ guards requests_, held_ and stopping_, and arrived_ wakes wait_for
 * after each connection. The destructor sets stopping_, shuts the listener down, joins the thread,
 * and only then closes the listener and every held socket.
 */
#include "telemetry/capture_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace tabro::test {
namespace {

// Binding port 0 on loopback lets the kernel pick a free port, read back through getsockname; any
// failure closes the socket and throws.
int bound_socket(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no loopback port");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::optional<CapturedRequest> read_request(int client)
{
    std::string data;
    char buffer[4096];
    std::size_t head_end;
    // Reads until the blank line that ends the head; a connection that closes before it yields
    // nullopt and no request is stored.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        auto n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    CapturedRequest request;
    const std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    // "POST /v1/x?a=1 HTTP/1.1" gives method "POST" and target "/v1/x?a=1".
    request.method = first.substr(0, first.find(' '));
    const auto target_start = first.find(' ') + 1;
    request.target = first.substr(target_start, first.find(' ', target_start) - target_start);
    // The last header line has no CRLF inside head, so find returns npos and the loop ends after
    // that line.
    while (line_end != std::string::npos && line_end < head.size()) {
        const auto start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line =
            head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // Leading spaces of the value are trimmed; names are lower-cased, and a repeated header
        // keeps its last value.
        value.erase(0, value.find_first_not_of(' '));
        request.headers[lower(line.substr(0, colon))] = value;
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) length = std::stoul(it->second);
    // The body starts with the bytes already read past the blank line, then grows until
    // Content-Length is met or the peer closes; with no Content-Length only those first bytes are
    // kept.
    request.body = data.substr(head_end + 4);
    while (request.body.size() < length) {
        auto n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    return request;
}

}  // namespace

CaptureServer::CaptureServer(std::optional<int> status) : status_(status)
{
    fd_ = bound_socket(port_);
    if (::listen(fd_, 128) != 0) throw std::runtime_error("listen failed");
    thread_ = std::thread([this] { serve(); });
}

CaptureServer::~CaptureServer()
{
    {
        std::lock_guard g(mutex_);
        stopping_ = true;
    }
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    for (int fd : held_) ::close(fd);
}

void CaptureServer::serve()
{
    for (;;) {
        pollfd p{.fd = fd_, .events = POLLIN};
        ::poll(&p, 1, 100);
        {
            std::lock_guard g(mutex_);
            if (stopping_) return;
        }
        if (!(p.revents & POLLIN)) continue;
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        auto request = read_request(client);
        {
            std::lock_guard g(mutex_);
            if (request) requests_.push_back(std::move(*request));
            // In silent mode the socket is kept open even when no request was parsed; only the
            // destructor closes it.
            if (!status_) held_.push_back(client);
        }
        arrived_.notify_all();
        if (!status_) continue;
        // Content-Length 2 matches the body "{}".
        const std::string answer = "HTTP/1.1 " + std::to_string(*status_) + " Status\r\nContent-Length: 2\r\n" +
                                   "Connection: close\r\nRetry-After: 1\r\n\r\n{}";
        [[maybe_unused]] auto written = ::write(client, answer.data(), answer.size());
        ::close(client);
    }
}

std::vector<CapturedRequest> CaptureServer::requests() const
{
    std::lock_guard g(mutex_);
    return requests_;
}

bool CaptureServer::wait_for(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock g(mutex_);
    // False when fewer than count requests arrived within the limit.
    return arrived_.wait_for(g, limit, [&] { return requests_.size() >= count; });
}

RefusedPort::RefusedPort() : fd_(bound_socket(port_)) {}

RefusedPort::~RefusedPort()
{
    ::close(fd_);
}

}  // namespace tabro::test
