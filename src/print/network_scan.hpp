#pragma once
// Finds receipt printers on the local network: every host of the /24 around this computer's
// own IPv4 address that accepts a TCP connection on port 9100. Nothing is sent to them.

#include <array>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/builtin.hpp"

namespace tabro::print {

using Ipv4 = std::array<std::uint8_t, 4>;

struct ScanOptions {
    // Only connected to by a datagram socket, so the system picks the outgoing interface;
    // no packet is sent to it.
    std::string route_probe_peer{config::route_probe_peer};
    std::uint16_t port = 9100;
    std::chrono::milliseconds probe_timeout{700};
    std::size_t parallel = 64;
};

// The ScanResult objects ("banner" "", "ip", "port", "status" "open") in ascending address
// order; empty when the local address cannot be learned or is no local-network address.
boost::asio::awaitable<std::vector<nlohmann::json>> scan_network_printers(ScanOptions options = {});

// This computer's IPv4 address on the route towards `peer` ("a.b.c.d:port").
std::optional<Ipv4> local_ipv4_address(std::string_view peer);

// Private (RFC 1918), link-local or loopback: a network whose neighbours may be scanned.
bool is_scannable_local_address(const Ipv4& address);

// The "ip" of one scan result, when it is an object with a text "ip".
std::optional<std::string> scan_result_ip(const nlohmann::json& value);

}  // namespace tabro::print
