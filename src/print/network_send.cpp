#include "print/network_send.hpp"

#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace tabro::print {
namespace {

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

using Endpoints = std::vector<tcp::endpoint>;
using Resolved = std::variant<Endpoints, std::string>;  // addresses, or the resolver's error text

boost::system::error_code last_os_error() { return {errno, boost::system::system_category()}; }

// An IPv4 address, or an IPv6 address in square brackets: connected to without a lookup.
std::optional<tcp::endpoint> literal_endpoint(const std::string& host, std::uint16_t port)
{
    boost::system::error_code ec;
    auto v4 = asio::ip::make_address_v4(host, ec);
    if (!ec) return tcp::endpoint(v4, port);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto v6 = asio::ip::make_address_v6(host.substr(1, host.size() - 2), ec);
        if (!ec) return tcp::endpoint(v6, port);
    }
    return std::nullopt;
}

// The system resolver; blocking, so it runs on the blocking pool.
Resolved resolve_host(const std::string& host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc == EAI_SYSTEM) return error_text(last_os_error());
    if (rc != 0) return std::string("failed to look up address information: ") + ::gai_strerror(rc);
    Endpoints endpoints;
    for (auto* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        tcp::endpoint ep;
        std::memcpy(ep.data(), a->ai_addr, a->ai_addrlen);
        ep.resize(a->ai_addrlen);
        endpoints.push_back(ep);
    }
    ::freeaddrinfo(found);
    if (endpoints.empty()) return std::string("could not resolve to any address");
    return endpoints;
}

// Waits for a resolution on the blocking pool until the deadline. A lookup that outlives the
// deadline finishes in the background and its answer is dropped.
asio::awaitable<std::optional<Resolved>> resolve_until(
    asio::thread_pool& blocking, std::string host, std::uint16_t port, asio::steady_timer::time_point deadline)
{
    struct Pending {
        explicit Pending(asio::any_io_executor ex) : signal(std::move(ex)) {}
        asio::steady_timer signal;
        std::optional<Resolved> answer;
    };
    auto pending = std::make_shared<Pending>(co_await asio::this_coro::executor);
    pending->signal.expires_at(deadline);
    asio::post(blocking, [pending, host = std::move(host), port] {
        auto answer = resolve_host(host, port);
        asio::post(pending->signal.get_executor(), [pending, answer = std::move(answer)]() mutable {
            pending->answer = std::move(answer);
            pending->signal.cancel();
        });
    });
    co_await pending->signal.async_wait(tuple_awaitable);
    co_return std::move(pending->answer);
}

// One attempt's connection and its timers. When the time limit runs out, its timer cancels
// what the socket is waiting for; socket and timers live on one thread, so after a cancelled
// wait `expired` says which came first. Shared with the timers' handlers, which may run after
// the attempt has ended.
struct Attempt {
    explicit Attempt(const asio::any_io_executor& ex) : socket(ex), limit(ex), poll(ex) {}
    tcp::socket socket;
    asio::steady_timer limit;
    asio::steady_timer poll;
    asio::steady_timer::time_point until;  // the end of the current step's limit
    bool armed = false;                    // whether the limit's timer runs for the current step
    unsigned phase = 0;       // the limit that counts; an earlier timer that fires late is ignored
    unsigned poll_round = 0;  // likewise for the poll
    bool expired = false;
};

// Starts the limit of the next step; the limit of the step before no longer counts. Its
// timer is only set once the step has to wait: what the system does at once (a connection on
// this machine, a receipt that fits the send buffer) costs no timer calls.
void start_limit(Attempt& attempt, asio::steady_timer::time_point until)
{
    ++attempt.phase;
    attempt.expired = false;
    attempt.until = until;
    attempt.armed = false;
}

// Sets the current step's timer before its first wait.
void arm_limit(const std::shared_ptr<Attempt>& attempt)
{
    if (attempt->armed) return;
    attempt->armed = true;
    const unsigned phase = attempt->phase;
    attempt->limit.expires_at(attempt->until);
    attempt->limit.async_wait([attempt, phase](const boost::system::error_code& ec) {
        if (ec || attempt->phase != phase) return;
        attempt->expired = true;
        boost::system::error_code ignored;
        attempt->socket.cancel(ignored);
    });
}

// The outcome of a connection under way; `would_block` while it is still being set up.
boost::system::error_code connection_outcome(tcp::socket& socket)
{
    pollfd ready{.fd = socket.native_handle(), .events = POLLOUT, .revents = 0};
    const int polled = ::poll(&ready, 1, 0);
    if (polled < 0) return last_os_error();
    if (polled == 0) return asio::error::would_block;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return last_os_error();
    return {error, boost::system::system_category()};
}

// Connects to one address. A connection the system completes within the call (a printer on
// this machine) goes on without a round through the event loop.
asio::awaitable<boost::system::error_code> connect_to(std::shared_ptr<Attempt> attempt, tcp::endpoint endpoint)
{
    auto& socket = attempt->socket;
    boost::system::error_code ec;
    socket.close(ec);
    socket.open(endpoint.protocol(), ec);
    if (!ec) socket.non_blocking(true, ec);
    if (ec) co_return ec;
    if (::connect(socket.native_handle(), endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0) co_return ec;
    if (errno != EINPROGRESS && errno != EINTR) co_return last_os_error();
    ec = connection_outcome(socket);
    if (ec != asio::error::would_block) co_return ec;
    arm_limit(attempt);
    while (ec == asio::error::would_block) {
        std::tie(ec) = co_await socket.async_wait(tcp::socket::wait_write, tuple_awaitable);
        if (!ec) ec = connection_outcome(socket);
    }
    co_return ec;
}

// Writes every byte: what the send buffer takes at once is written without a round through
// the event loop, the rest waits for room.
asio::awaitable<boost::system::error_code> write_all(std::shared_ptr<Attempt> attempt,
                                                     std::span<const std::uint8_t> bytes)
{
    boost::system::error_code ec;
    while (!bytes.empty()) {
        const std::size_t n = attempt->socket.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec) break;
        bytes = bytes.subspan(n);
    }
    if (ec != asio::error::would_block) co_return ec;
    arm_limit(attempt);
    auto [write_error, written] =
        co_await asio::async_write(attempt->socket, asio::buffer(bytes.data(), bytes.size()), tuple_awaitable);
    co_return write_error;
}

// Waits until the printer sends something or closes its side, or until a short poll has
// passed: what it has acknowledged changes without any event to wait for.
asio::awaitable<void> readable_or_poll(std::shared_ptr<Attempt> attempt)
{
    const unsigned round = ++attempt->poll_round;
    attempt->poll.expires_after(std::chrono::milliseconds(5));
    attempt->poll.async_wait([attempt, round](const boost::system::error_code& ec) {
        if (ec || attempt->poll_round != round) return;
        boost::system::error_code ignored;
        attempt->socket.cancel(ignored);
    });
    co_await attempt->socket.async_wait(tcp::socket::wait_read, tuple_awaitable);
    ++attempt->poll_round;
    attempt->poll.cancel();
}

// Releases the connection, which closes it, and stops its timers.
void end_attempt(Attempt& attempt)
{
    ++attempt.phase;
    ++attempt.poll_round;
    attempt.limit.cancel();
    attempt.poll.cancel();
    boost::system::error_code ignored;
    attempt.socket.close(ignored);
}

// Keeps the connection open until the printer has acknowledged the whole stream, dropping
// unread whatever it sends meanwhile (status bytes). Closing with bytes of the printer unread,
// or taking bytes after the close, makes the system reset the connection and discard the part
// of the receipt it still held, while the send looked successful. Ends with the limit too.
asio::awaitable<void> wait_until_taken(std::shared_ptr<Attempt> attempt)
{
    auto& socket = attempt->socket;  // non-blocking since it was opened
    boost::system::error_code ec;
    std::array<std::uint8_t, 512> dropped;
    bool peer_finished = false;
    for (;;) {
        while (!peer_finished) {
            socket.read_some(asio::buffer(dropped), ec);
            if (ec == asio::error::would_block) break;
            // The printer closed its side; it may still be reading ours.
            if (ec == asio::error::eof) peer_finished = true;
            else if (ec) co_return;
        }
        // Counts the half-close's FIN as one byte: at most that one left means every byte of
        // the receipt has been taken. Waiting for the FIN's own acknowledgement would wait
        // for the printer to finish reading, with nothing of ours left to lose.
        int unacknowledged = 0;
        if (::ioctl(socket.native_handle(), SIOCOUTQ, &unacknowledged) != 0 || unacknowledged <= 1) co_return;
        if (attempt->expired) co_return;
        arm_limit(attempt);
        if (!peer_finished) {
            co_await readable_or_poll(attempt);
            continue;
        }
        // Its side is closed, so the socket stays readable: only the poll can say when.
        attempt->poll.expires_after(std::chrono::milliseconds(5));
        co_await attempt->poll.async_wait(tuple_awaitable);
    }
}

// Runs whole on one thread, so that its steps and its time limits never wait for a hand-over
// between threads.
asio::awaitable<SendResult> send_on_thread(
    NetworkPrinter printer, std::span<const std::uint8_t> bytes, asio::thread_pool& blocking, NetworkLimits limits)
{
    const std::string address = address_text(printer);
    const auto connect_until = asio::steady_timer::clock_type::now() + limits.connect;

    Endpoints endpoints;
    if (auto literal = literal_endpoint(printer.ip, printer.port)) {
        endpoints.push_back(*literal);
    } else {
        auto resolved = co_await resolve_until(blocking, printer.ip, printer.port, connect_until);
        if (!resolved) co_return SendResult::failure("No answer from " + address, true);
        if (auto* text = std::get_if<std::string>(&*resolved))
            co_return SendResult::failure("Could not connect to " + address + ": " + *text, true);
        endpoints = std::get<Endpoints>(std::move(*resolved));
    }

    auto attempt = std::make_shared<Attempt>(co_await asio::this_coro::executor);
    auto& socket = attempt->socket;
    start_limit(*attempt, connect_until);
    boost::system::error_code last;
    bool connected = false;
    for (const auto& endpoint : endpoints) {
        const boost::system::error_code ec = co_await connect_to(attempt, endpoint);
        if (attempt->expired) break;
        last = ec;
        if (!ec) {
            connected = true;
            break;
        }
    }
    if (!connected) {
        end_attempt(*attempt);
        if (attempt->expired) co_return SendResult::failure("No answer from " + address, true);
        co_return SendResult::failure("Could not connect to " + address + ": " + error_text(last), true);
    }

    start_limit(*attempt, asio::steady_timer::clock_type::now() + limits.write);
    const boost::system::error_code write_error = co_await write_all(attempt, bytes);
    if (attempt->expired) {
        end_attempt(*attempt);
        co_return SendResult::failure("Printer " + address + " stopped responding", false);
    }
    if (write_error) {
        end_attempt(*attempt);
        co_return SendResult::failure("Sending to " + address + " failed: " + error_text(write_error), false);
    }

    // The half-close tells the printer that the stream is complete.
    boost::system::error_code shutdown_error;
    socket.shutdown(tcp::socket::shutdown_send, shutdown_error);
    if (shutdown_error && shutdown_error != asio::error::not_connected) {
        end_attempt(*attempt);
        co_return SendResult::failure("Sending to " + address + " failed: " + error_text(shutdown_error), false);
    }
    co_await wait_until_taken(attempt);
    end_attempt(*attempt);
    co_return SendResult::success();
}

}  // namespace

std::string error_text(const boost::system::error_code& ec)
{
    if (ec.category() == boost::system::system_category())
        return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
    return ec.message();
}

asio::awaitable<SendResult> send_network(NetworkPrinter printer, std::span<const std::uint8_t> bytes,
                                         asio::any_io_executor one_thread, asio::thread_pool& blocking,
                                         NetworkLimits limits)
{
    if (printer.ip.empty()) co_return SendResult::failure("Printer IP address is missing", true);
    co_return co_await asio::co_spawn(
        one_thread, send_on_thread(std::move(printer), bytes, blocking, limits), asio::use_awaitable);
}

}  // namespace tabro::print
