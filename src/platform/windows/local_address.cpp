#include "platform/local_address.hpp"

#include <winsock2.h>

#include <cstring>

namespace tabro::platform {
namespace {

// Winsock serves a process only after WSAStartup; the program never calls WSACleanup, so
// sockets keep working until it ends.
bool winsock_ready()
{
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

}  // namespace

std::optional<Ipv4Octets> local_ipv4_toward(const Ipv4Octets& peer, std::uint16_t port)
{
    if (!winsock_ready()) return std::nullopt;
    SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return std::nullopt;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    std::memcpy(&target.sin_addr, peer.data(), peer.size());
    sockaddr_storage mine{};
    int length = sizeof mine;
    std::optional<Ipv4Octets> local;
    if (bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
        connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&mine), &length) == 0 && mine.ss_family == AF_INET) {
        // IPv6 or any other family ends here: the scan only knows IPv4 networks.
        Ipv4Octets octets{};
        std::memcpy(octets.data(), &reinterpret_cast<const sockaddr_in&>(mine).sin_addr, octets.size());
        local = octets;
    }
    closesocket(s);
    return local;
}

}  // namespace tabro::platform
