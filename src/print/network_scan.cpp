/*
 * Finds hosts on this computer's IPv4 /24 that accept TCP connections on the scan port. First, the
 * local address is learned from the route towards a peer, and public addresses are refused. Then a
 * fixed number of probe lanes share one Scan on a strand: each lane takes the next host number,
 * races a connect against a timer and records the successes. The last lane to end wakes the
 * waiting scan, and the addresses found are sorted and turned into JSON results.
 */
#include "print/network_scan.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <charconv>
#include <memory>

#include "platform/local_address.hpp"

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace tabro::print {
namespace {

// Errors come back as values, so a refused or cancelled connect is a result rather than an
// exception.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
// Host numbers 1 to 254, which leaves out .0 and .255 of the /24.
constexpr int last_host = 254;

// Shared by all lanes through shared_ptr. Because every lane runs on one strand, its counters and
// list need no lock. `all_done` never expires on its own and only wakes the waiter when it is
// cancelled.
struct Scan {
    explicit Scan(asio::any_io_executor ex) : all_done(std::move(ex)) {}
    int next_host = 1;
    std::size_t lanes_running = 0;
    std::vector<Ipv4> found;
    asio::steady_timer all_done;
};

// One of the parallel probe lanes: takes the next host number until none is left, so at most
// `parallel` connection attempts are open at any time. Runs on the scan's strand.
asio::awaitable<void> probe_lane(std::shared_ptr<Scan> scan, Ipv4 local, ScanOptions options)
{
    auto ex = co_await asio::this_coro::executor;
    while (scan->next_host <= last_host) {
        Ipv4 address = local;
        // The host number is read and advanced before any co_await, so no two lanes ever probe the
        // same host.
        address[3] = static_cast<std::uint8_t>(scan->next_host++);
        tcp::socket socket(ex);
        asio::steady_timer limit(ex, options.probe_timeout);
        auto raced = co_await (socket.async_connect(tcp::endpoint(asio::ip::address_v4(address), options.port),
                                                    tuple_awaitable) ||
                               limit.async_wait(tuple_awaitable));
        // Only a connect that finished before the timer and without error counts. A refusal,
        // another failure or the timeout leaves the address out.
        if (raced.index() == 0 && !std::get<0>(std::get<0>(raced))) scan->found.push_back(address);
        // The socket closes here, before anything is written or read.
    }
}

asio::awaitable<std::vector<Ipv4>> scan_on_strand(Ipv4 local, ScanOptions options)
{
    auto ex = co_await asio::this_coro::executor;
    auto scan = std::make_shared<Scan>(ex);
    // Set to the farthest time, so the wait ends only through cancel.
    scan->all_done.expires_at(asio::steady_timer::time_point::max());
    // A setting of 0 still runs one lane, and more than 254 lanes would find no host left.
    std::size_t lanes = std::clamp<std::size_t>(options.parallel, 1, last_host);
    scan->lanes_running = lanes;
    for (std::size_t i = 0; i < lanes; ++i) {
        // The handler runs on the strand, so the lanes' decrements never overlap and only the last
        // one cancels the timer.
        asio::co_spawn(ex, probe_lane(scan, local, options), asio::bind_executor(ex, [scan](std::exception_ptr) {
                           // A lane that failed only loses its own addresses.
                           if (--scan->lanes_running == 0) scan->all_done.cancel();
                       }));
    }
    co_await scan->all_done.async_wait(tuple_awaitable);
    // The list is in completion order, which is why the caller sorts it.
    co_return std::move(scan->found);
}

std::string dotted(const Ipv4& a)
{
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

}  // namespace

std::optional<Ipv4> local_ipv4_address(std::string_view peer)
{
    // The peer is a socket address text, never a name to look up.
    auto colon = peer.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto port_text = peer.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535) return std::nullopt;
    boost::system::error_code bad;
    auto address = asio::ip::make_address_v4(std::string(peer.substr(0, colon)), bad);
    if (bad) return std::nullopt;  // IPv6 or no address
    return platform::local_ipv4_toward(address.to_bytes(), static_cast<std::uint16_t>(port));
}

bool is_scannable_local_address(const Ipv4& a)
{
    // A mask of 0xF0 on the second octet selects 172.16 to 172.31; for example 172.20 gives 16 and
    // passes, while 172.32 gives 32 and fails.
    return a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 169 && a[1] == 254) || a[0] == 127;
}

asio::awaitable<std::vector<nlohmann::json>> scan_network_printers(ScanOptions options)
{
    std::vector<nlohmann::json> results;
    auto local = local_ipv4_address(options.route_probe_peer);
    // A public address means no local network: scanning its /24 would probe strangers.
    if (!local || !is_scannable_local_address(*local)) co_return results;

    auto ex = co_await asio::this_coro::executor;
    // Runs the whole scan on a fresh strand of the current executor and waits for its list.
    auto found = co_await asio::co_spawn(asio::make_strand(ex), scan_on_strand(*local, options), asio::use_awaitable);
    std::sort(found.begin(), found.end());
    results.reserve(found.size());
    for (const auto& address : found)
        results.push_back({{"banner", ""}, {"ip", dotted(address)}, {"port", options.port}, {"status", "open"}});
    co_return results;
}

// The text is returned as it stands, without checking that it is an address.
std::optional<std::string> scan_result_ip(const nlohmann::json& value)
{
    if (!value.is_object()) return std::nullopt;
    auto it = value.find("ip");
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace tabro::print
