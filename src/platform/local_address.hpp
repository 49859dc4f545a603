#pragma once
// This computer's own IPv4 address on the local network, as the system's routing picks it.

#include <array>
#include <cstdint>
#include <optional>

namespace tabro::platform {

using Ipv4Octets = std::array<std::uint8_t, 4>;

// The local address of a datagram socket bound to 0.0.0.0:0 and connected to the peer: the
// address of the interface that leads towards it. A datagram connect sends nothing. Nothing
// when there is no route, or the socket's address is not IPv4.
std::optional<Ipv4Octets> local_ipv4_toward(const Ipv4Octets& peer, std::uint16_t port);

}  // namespace tabro::platform
