#include "platform/local_address.hpp"

#include <gtest/gtest.h>

namespace {

using tabro::platform::Ipv4Octets;
using tabro::platform::local_ipv4_toward;

TEST(LocalAddress, TheLoopbackRouteGivesTheLoopbackAddress)
{
    EXPECT_EQ(local_ipv4_toward({127, 0, 0, 1}, 80), (Ipv4Octets{127, 0, 0, 1}));
    // Asked twice: the socket of the first call is closed and Winsock stays usable.
    EXPECT_EQ(local_ipv4_toward({127, 0, 0, 1}, 9), (Ipv4Octets{127, 0, 0, 1}));
}

TEST(LocalAddress, AConnectTheSystemRefusesGivesNothing)
{
    // A datagram socket may not connect to the broadcast address without asking for it.
    EXPECT_EQ(local_ipv4_toward({255, 255, 255, 255}, 80), std::nullopt);
}

}  // namespace
