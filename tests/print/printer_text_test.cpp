#include <gtest/gtest.h>

#include "print/cut_text.hpp"
#include "text/ascii.hpp"
#include "text/lower_case.hpp"
#include "text/unicode_text.hpp"

namespace tabro::test {
namespace {

// The text rules printing applies to printer names and error texts.
TEST(PrinterText, LowerTrimAndCut)
{
    EXPECT_EQ(text::trim_white_space("\u3000\t Kitchen \u00a0\n"), "Kitchen");
    EXPECT_EQ(text::trim_white_space(" \u2003 "), "");
    EXPECT_EQ(print::first_chars("aébc", 2), "aé");
    EXPECT_EQ(print::first_chars("ab", 5), "ab");
    // Lead bytes past F4 start no character: kept, and counted one by one.
    EXPECT_EQ(print::first_chars("\xf5\x80\x80x", 2), "\xf5\x80");
    EXPECT_TRUE(text::ascii_iequal("KiTchen", "kitchen"));
    EXPECT_FALSE(text::ascii_iequal("Küche", "KÜche"));
}

}  // namespace
}  // namespace tabro::test
