#include <gtest/gtest.h>

#include "print/unicode_text.hpp"

namespace tabro::test {
namespace {

TEST(UnicodeText, LowerTrimAndCut)
{
    EXPECT_EQ(print::unicode_lower("KÜCHE Bar ΣΑΛΑ"), "küche bar σαλα");
    EXPECT_EQ(print::unicode_lower("a\xff" "B"), "a\xff" "b");  // a stray byte is kept
    EXPECT_EQ(print::trim_unicode_space("\u3000\t Kitchen \u00a0\n"), "Kitchen");
    EXPECT_EQ(print::trim_unicode_space(" \u2003 "), "");
    EXPECT_EQ(print::first_chars("aébc", 2), "aé");
    EXPECT_EQ(print::first_chars("ab", 5), "ab");
    // Lead bytes past F4 start no character: kept, and counted one by one.
    EXPECT_EQ(print::unicode_lower("\xff\xbc\xa1" "A"), "\xff\xbc\xa1" "a");
    EXPECT_EQ(print::first_chars("\xf5\x80\x80x", 2), "\xf5\x80");
    EXPECT_TRUE(print::ascii_iequal("KiTchen", "kitchen"));
    EXPECT_FALSE(print::ascii_iequal("Küche", "KÜche"));
}

}  // namespace
}  // namespace tabro::test
