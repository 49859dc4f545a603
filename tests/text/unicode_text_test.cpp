#include "text/unicode_text.hpp"

#include <gtest/gtest.h>

#include <utility>

TEST(UnicodeText, TrimAndValidity)
{
    EXPECT_EQ(tabro::text::trim_white_space("\u3000 a b \u00a0\n"), "a b");
    EXPECT_EQ(tabro::text::trim_white_space(" \t "), "");
    EXPECT_EQ(tabro::text::trim_white_space("\u200ba\u200b"), "\u200ba\u200b");

    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"\u00e4\u20ac\U0001f600", true},
        {"\xc3", false},               // cut short
        {"\xc0\xaf", false},           // overlong
        {"\xed\xa0\x80", false},       // surrogate
        {"\xf4\x90\x80\x80", false},   // above U+10FFFF
        {"\xff", false},
    };
    for (const auto& [bytes, valid] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(tabro::text::is_valid_utf8(bytes), valid);
    }
}

TEST(UnicodeText, DecodesOneCharacterOrOneStrayByte)
{
    struct Case {
        std::string bytes;
        char32_t code_point;
        std::size_t length;
    };
    const Case cases[] = {
        {"A", U'A', 1},
        {"\u00e4x", U'\u00e4', 2},
        {"\u20ac", U'\u20ac', 3},
        {"\U0001f600", U'\U0001f600', 4},
        {"\xc3", tabro::text::not_utf8, 1},              // cut short
        {"\xc3" "A", tabro::text::not_utf8, 1},          // no continuation byte
        {"\xe0\x80\xaf", tabro::text::not_utf8, 1},      // overlong
        {"\xed\xa0\x80", tabro::text::not_utf8, 1},      // surrogate
        {"\xf4\x90\x80\x80", tabro::text::not_utf8, 1},  // above U+10FFFF
        {"\xf5\x80\x80\x80", tabro::text::not_utf8, 1},  // lead bytes past F4 start nothing
        {"\xff\xbc\xa1", tabro::text::not_utf8, 1},
        {"\x80", tabro::text::not_utf8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto d = tabro::text::decode_utf8_at(c.bytes, 0);
        EXPECT_EQ(d.code_point, c.code_point);
        EXPECT_EQ(d.length, c.length);
    }
    std::string round_trip;
    for (char32_t cp : {U'A', U'\u00e4', U'\u20ac', U'\U0001f600'}) tabro::text::append_utf8(round_trip, cp);
    EXPECT_EQ(round_trip, "A\u00e4\u20ac\U0001f600");
}
