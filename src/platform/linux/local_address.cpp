/*
 * Finds the local IPv4 address the routing table would use toward a peer, via a datagram socket
 * that sends nothing.
 */
#include "platform/local_address.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tabro::platform {

std::optional<Ipv4Octets> local_ipv4_toward(const Ipv4Octets& peer, std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Address and port zero, so the system picks both.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    std::memcpy(&target.sin_addr, peer.data(), peer.size());
    sockaddr_storage mine{};
    socklen_t length = sizeof mine;
    std::optional<Ipv4Octets> local;
    // Any failing step leaves the result empty; the address counts only when the socket reports
    // IPv4.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &length) == 0 && mine.ss_family == AF_INET) {
        Ipv4Octets octets{};
        std::memcpy(octets.data(), &reinterpret_cast<const sockaddr_in&>(mine).sin_addr, octets.size());
        local = octets;
    }
    ::close(fd);
    return local;
}

}  // namespace tabro::platform
