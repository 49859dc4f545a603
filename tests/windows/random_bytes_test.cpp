/*
 * Checks fill_random: two 16-byte fills succeed, are not all zero and differ from each other, a 1
 * MiB fill has random bytes at its very end, and an empty span succeeds with nothing to fill.
 */
#include "platform/random_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

bool all_zero(std::span<const std::byte> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// Under Wine only the fallback exists; on Windows 10 and later the preferred source answers.
TEST(RandomBytes, FillsTheWholeBufferWithFreshBytes)
{
    std::array<std::byte, 16> first{};
    std::array<std::byte, 16> second{};
    ASSERT_EQ(tabro::platform::fill_random(first), std::nullopt);
    ASSERT_EQ(tabro::platform::fill_random(second), std::nullopt);
    EXPECT_FALSE(all_zero(first));
    EXPECT_NE(first, second);

    std::vector<std::byte> large(1 << 20);
    ASSERT_EQ(tabro::platform::fill_random(large), std::nullopt);
    // Only the last 16 bytes are checked, which catches a fill that stopped short of the end.
    EXPECT_FALSE(all_zero(std::span(large).last(16)));

    EXPECT_EQ(tabro::platform::fill_random({}), std::nullopt);
}

}  // namespace
