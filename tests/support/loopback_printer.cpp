/*
 * A TCP server on a loopback address standing in for a network printer. One background thread
 * polls the listener and every open connection, reads each connection's bytes until it ends, and
 * keeps them as one job. A mutex guards the connection list shared with the reader methods, and a
 * condition variable wakes wait_for_jobs when a connection is accepted or ends. never_read mode
 * leaves data unread behind a small receive buffer, and reset mode drops a connection with a reset
 * after 64 KiB. Helpers give a free port and a port that refuses connections.
 */
#include "support/loopback_printer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tabro::test {
namespace {

// In reset mode a connection is reset once it has received at least this many bytes.
constexpr std::size_t reset_after = 64 * 1024;

int bound_socket(const std::string& ip, std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    // SO_REUSEADDR lets the address be bound again while an earlier connection on it is still
    // closing.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("bind " + ip + ":" + std::to_string(port) + " failed");
    }
    return fd;
}

// Reads back the port the socket is bound to, which gives the real number when bind asked for port
// 0.
std::uint16_t local_port(int fd)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

}  // namespace

LoopbackPrinter::LoopbackPrinter(Options options) : ip_(options.ip), mode_(options.mode)
{
    listener_ = bound_socket(ip_, options.port);
    // With port 0 the system picks a free port, so the one actually bound is read back here.
    port_ = local_port(listener_);
    if (mode_ == Mode::never_read) {
        // A small window, inherited by accepted connections, so a sender fills it quickly.
        int size = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    // Until start is called the socket is bound but not listening, so the port stays held while
    // connects to it are refused.
    if (options.listening) start();
    thread_ = std::thread([this] { loop(); });
}

LoopbackPrinter::~LoopbackPrinter()
{
    // The loop checks stop_ at least every 20 ms poll timeout, so join returns soon after.
    stop_ = true;
    thread_.join();
    for (auto& c : connections_)
        if (c.fd >= 0) ::close(c.fd);
    ::close(listener_);
}

void LoopbackPrinter::start()
{
    if (::listen(listener_, 64) != 0) throw std::runtime_error("listen failed");
    listening_ = true;
}

void LoopbackPrinter::loop()
{
    std::vector<std::uint8_t> buffer(1 << 16);
    while (!stop_) {
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        {
            std::lock_guard g(mutex_);
            // In never_read mode connections are never polled, so their data piles up unread.
            if (mode_ != Mode::never_read)
                for (std::size_t i = 0; i < connections_.size(); ++i)
                    if (!connections_[i].ended) {
                        fds.push_back({connections_[i].fd, POLLIN, 0});
                        which.push_back(i);
                    }
        }
        // listening_ is read once per pass, so whether the listener sits last in fds matches what
        // is checked after poll.
        bool poll_listener = listening_;
        if (poll_listener) fds.push_back({listener_, POLLIN, 0});
        // The 20 ms timeout lets the loop notice stop_ and a later start, and on timeout or error
        // it starts the pass over.
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;

        // The first which.size() entries of fds are the connections, in the same order as which.
        for (std::size_t k = 0; k < which.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            std::unique_lock g(mutex_);
            auto& c = connections_[which[k]];
            for (;;) {
                // Reads without blocking until the socket has nothing more, so one wake-up drains
                // everything that has arrived.
                ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n > 0) {
                    c.bytes.insert(c.bytes.end(), buffer.begin(), buffer.begin() + n);
                    if (mode_ == Mode::reset && c.bytes.size() >= reset_after) {
                        // SO_LINGER on with a zero timeout makes close send a reset instead of a
                        // normal end of stream.
                        linger hard{1, 0};
                        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                        n = 0;  // ends the connection below, with a reset
                    } else {
                        continue;
                    }
                }
                // Nothing more for now leaves the connection open for the next poll. Zero (end of
                // stream) or any other error ends it.
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
                c.ended = true;  // end of stream or an error
                ::close(c.fd);
                c.fd = -1;
                // Wakes wait_for_jobs, which counts ended connections.
                changed_.notify_all();
                break;
            }
        }
        if (poll_listener && (fds.back().revents & POLLIN)) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard g(mutex_);
            // overlapped_ records that a new connection arrived while another was still open,
            // which is not tracked in never_read mode.
            for (const auto& c : connections_)
                if (!c.ended && mode_ != Mode::never_read) overlapped_ = true;
            connections_.push_back({fd, false, {}});
            changed_.notify_all();
        }
    }
}

// Only ended connections count as jobs, so each job's bytes are complete.
std::vector<std::vector<std::uint8_t>> LoopbackPrinter::jobs() const
{
    std::lock_guard g(mutex_);
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& c : connections_)
        if (c.ended) out.push_back(c.bytes);
    return out;
}

// Counts every accepted connection, whether open or ended.
std::size_t LoopbackPrinter::accepted() const
{
    std::lock_guard g(mutex_);
    return connections_.size();
}

bool LoopbackPrinter::wait_for_jobs(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock g(mutex_);
    // The predicate is rechecked on each notify and the wait gives up after limit. The result
    // tells whether at least count connections have ended.
    return changed_.wait_for(g, limit, [&] {
        std::size_t ended = 0;
        for (const auto& c : connections_) ended += c.ended ? 1 : 0;
        return ended >= count;
    });
}

// Binds port 0 to learn a free port and then closes the socket, so the port is free but no longer
// held.
std::uint16_t free_port()
{
    const int fd = bound_socket("127.0.0.1", 0);
    const std::uint16_t port = local_port(fd);
    ::close(fd);
    return port;
}

std::uint16_t refused_port()
{
    // Bound but never listening: the port stays ours, and every connect to it is refused.
    static int holder = bound_socket("127.0.0.1", 0);
    // holder is static, so the socket is made once and kept open, and every call returns the same
    // port.
    return local_port(holder);
}

}  // namespace tabro::test
