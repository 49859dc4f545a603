#include "print/network_send.hpp"

#include <linux/sockios.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace tabro::print {
namespace {

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

using Endpoints = std::vector<tcp::endpoint>;
using Resolved = std::variant<Endpoints, std::string>;  // addresses, or the resolver's error text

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
    if (rc == EAI_SYSTEM) return error_text(boost::system::error_code(errno, boost::system::system_category()));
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

// Keeps the connection open until the printer has acknowledged the whole stream, dropping
// unread whatever it sends meanwhile (status bytes). Closing with bytes of the printer unread,
// or taking bytes after the close, makes the system reset the connection and discard the part
// of the receipt it still held, while the send looked successful. Ends at the deadline too.
asio::awaitable<void> wait_until_taken(tcp::socket& socket, asio::steady_timer& deadline)
{
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer poll(ex);
    std::array<std::uint8_t, 512> dropped;
    bool peer_finished = false;
    for (;;) {
        boost::system::error_code ec;
        while (!peer_finished && socket.available(ec) > 0 && !ec) {
            socket.read_some(asio::buffer(dropped), ec);
            if (ec) co_return;
        }
        int unacknowledged = 0;
        if (::ioctl(socket.native_handle(), SIOCOUTQ, &unacknowledged) != 0 || unacknowledged <= 0) co_return;
        poll.expires_after(std::chrono::milliseconds(5));
        if (peer_finished) {
            auto raced = co_await (poll.async_wait(tuple_awaitable) || deadline.async_wait(tuple_awaitable));
            if (raced.index() == 1) co_return;
            continue;
        }
        auto raced = co_await (socket.async_wait(tcp::socket::wait_read, tuple_awaitable) ||
                               poll.async_wait(tuple_awaitable) || deadline.async_wait(tuple_awaitable));
        if (raced.index() == 2) co_return;
        if (raced.index() == 0) {
            if (std::get<0>(std::get<0>(raced))) co_return;
            // Readable with nothing to read: the printer closed its side and may still be reading.
            if (socket.available(ec) == 0 && !ec) {
                std::uint8_t probe;
                socket.read_some(asio::buffer(&probe, 1), ec);
                if (ec == asio::error::eof)
                    peer_finished = true;
                else if (ec)
                    co_return;
            }
        }
    }
}

// Runs on a strand of its own: the socket, the timer and the races between them never
// touch two threads at once.
asio::awaitable<SendResult> send_on_strand(
    NetworkPrinter printer, std::span<const std::uint8_t> bytes, asio::thread_pool& blocking, NetworkLimits limits)
{
    const std::string address = address_text(printer);
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer deadline(ex);
    deadline.expires_after(limits.connect);

    Endpoints endpoints;
    if (auto literal = literal_endpoint(printer.ip, printer.port)) {
        endpoints.push_back(*literal);
    } else {
        auto resolved = co_await resolve_until(blocking, printer.ip, printer.port, deadline.expiry());
        if (!resolved) co_return SendResult::failure("No answer from " + address, true);
        if (auto* text = std::get_if<std::string>(&*resolved))
            co_return SendResult::failure("Could not connect to " + address + ": " + *text, true);
        endpoints = std::get<Endpoints>(std::move(*resolved));
    }

    tcp::socket socket(ex);
    boost::system::error_code last;
    bool connected = false;
    for (const auto& endpoint : endpoints) {
        boost::system::error_code ignored;
        socket.close(ignored);
        auto raced = co_await (socket.async_connect(endpoint, tuple_awaitable) || deadline.async_wait(tuple_awaitable));
        if (raced.index() == 1) co_return SendResult::failure("No answer from " + address, true);
        last = std::get<0>(std::get<0>(raced));
        if (!last) {
            connected = true;
            break;
        }
    }
    if (!connected) co_return SendResult::failure("Could not connect to " + address + ": " + error_text(last), true);

    deadline.expires_after(limits.write);
    auto raced = co_await (asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), tuple_awaitable) ||
                           deadline.async_wait(tuple_awaitable));
    if (raced.index() == 1) co_return SendResult::failure("Printer " + address + " stopped responding", false);
    auto [write_error, written] = std::get<0>(raced);
    if (write_error) co_return SendResult::failure("Sending to " + address + " failed: " + error_text(write_error), false);

    // The half-close tells the printer that the stream is complete.
    boost::system::error_code shutdown_error;
    socket.shutdown(tcp::socket::shutdown_send, shutdown_error);
    if (shutdown_error && shutdown_error != asio::error::not_connected)
        co_return SendResult::failure("Sending to " + address + " failed: " + error_text(shutdown_error), false);
    co_await wait_until_taken(socket, deadline);
    co_return SendResult::success();
}

}  // namespace

std::string error_text(const boost::system::error_code& ec)
{
    if (ec.category() == boost::system::system_category())
        return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
    return ec.message();
}

asio::awaitable<SendResult> send_network(
    NetworkPrinter printer, std::span<const std::uint8_t> bytes, asio::thread_pool& blocking, NetworkLimits limits)
{
    if (printer.ip.empty()) co_return SendResult::failure("Printer IP address is missing", true);
    auto ex = co_await asio::this_coro::executor;
    co_return co_await asio::co_spawn(
        asio::make_strand(ex), send_on_strand(std::move(printer), bytes, blocking, limits), asio::use_awaitable);
}

}  // namespace tabro::print
