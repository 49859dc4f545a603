/*
 * Checks conversion between UTF-8 and UTF-16. The strict utf16_to_utf8 returns nullopt on any
 * unpaired surrogate, while the lossy form and utf8_to_utf16 put U+FFFD in place of each bad unit
 * or byte.
 */
#include "text/utf16.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using tabro::text::utf16_to_utf8;
using tabro::text::utf16_to_utf8_lossy;
using tabro::text::utf8_to_utf16;

TEST(Utf16, RoundTripsEveryPlane)
{
    // U+10FFFF is the highest code point, so the text reaches the top of the last plane through a
    // surrogate pair.
    const std::string text = "Kitchen \u00e4\u20ac \U0001f5a8\U0010ffff";
    const std::u16string wide = utf8_to_utf16(text);
    EXPECT_EQ(wide, u"Kitchen \u00e4\u20ac \U0001f5a8\U0010ffff");
    EXPECT_EQ(utf16_to_utf8(wide), text);
    EXPECT_EQ(utf16_to_utf8_lossy(wide), text);
}

TEST(Utf16, UnpairedSurrogates)
{
    struct Case {
        std::u16string wide;
        std::string lossy;
    };
    // In the last row the first high surrogate is unpaired, but the second pairs with the low one
    // after it, so only one replacement appears.
    const Case cases[] = {
        {{u'a', char16_t(0xD83D)}, "a\uFFFD"},                      // high at the end
        {{char16_t(0xDE00), u'b'}, "\uFFFDb"},                      // low alone
        {{char16_t(0xD83D), u'c', char16_t(0xDE00)}, "\uFFFDc\uFFFD"},  // split pair
        {{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "\uFFFD\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lossy);
        EXPECT_EQ(utf16_to_utf8_lossy(c.wide), c.lossy);
        EXPECT_EQ(utf16_to_utf8(c.wide), std::nullopt);
    }
}

TEST(Utf16, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    // A stray 0xFF gives one replacement, while the three bytes of an encoded surrogate give one
    // each.
    EXPECT_EQ(utf8_to_utf16("a\xff" "b\xed\xa0\x80"), u"a\uFFFDb\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(utf8_to_utf16(""), u"");
}

}  // namespace
