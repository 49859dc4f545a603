// The coercions every command relies on, and the Unicode rules behind them.

#include "escpos/chars.hpp"
#include "escpos/values.hpp"
#include "text/unicode_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nlohmann::json;
using namespace tabro::escpos;

TEST(EscposValueInt, ReadsNumbersAndDecimalTexts)
{
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::pair<json, std::int64_t>> cases = {
        {json("42"), 42},
        {json(" \t+42\n"), 42},
        {json("\u3000-7\u00a0"), -7},  // Unicode blanks are trimmed
        {json("-0"), 0},
        {json("9223372036854775807"), hi},
        {json("-9223372036854775808"), lo},
        {json("9223372036854775808"), 99},  // out of range: default
        {json("+"), 99},
        {json("-"), 99},
        {json(""), 99},
        {json("+-5"), 99},
        {json("1.0"), 99},
        {json("1e3"), 99},
        {json("4 2"), 99},
        {json(17), 17},
        {json(-17), -17},
        {json(18446744073709551615ull), hi},
        {json(2.9), 2},
        {json(-2.9), -2},
        {json(1e300), hi},
        {json(-1e300), lo},
        {json(std::nan("")), 0},
        {json(nullptr), 99},
        {json(true), 99},
        {json::array({1}), 99},
        {json::object(), 99},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(escpos_value_int(value, 99), expected);
    }
}

TEST(EscposValueString, TextsAsTheyAreOthersAsCompactJson)
{
    EXPECT_EQ(escpos_value_string(json(nullptr)), "");
    EXPECT_EQ(escpos_value_string(json(" a ")), " a ");
    EXPECT_EQ(escpos_value_string(json(-3)), "-3");
    EXPECT_EQ(escpos_value_string(json(1.5)), "1.5");
    EXPECT_EQ(escpos_value_string(json(false)), "false");
    EXPECT_EQ(escpos_value_string(json::parse(R"([1, "a", {"z": null}])")), R"([1,"a",{"z":null}])");
    // Numbers in their shortest form, also inside arrays and objects.
    EXPECT_EQ(escpos_value_string(json(1e20)), "1e20");
    EXPECT_EQ(escpos_value_string(json::parse(R"([1e-7, {"p": 2.50, "q": 1E+300}])")), R"([1e-7,{"p":2.5,"q":1e300}])");
    // A value built in code may hold malformed UTF-8; writing it must not throw.
    EXPECT_NO_THROW(escpos_value_string(json::array({std::string("\xff")})));
}

TEST(UnicodeText, MalformedBytesAreOneCharacterEach)
{
    const std::string text = "a\xC3\xA9\xFF\xE2\x82" "b\xF0\x9F\x98\x80\xED\xA0\x80";
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < text.size();) chars.push_back(next_char(text, pos));
    // a, é, bad FF, bad E2, bad 82, b, emoji, then a surrogate (ED A0 80) as three bad bytes
    EXPECT_EQ(chars, (std::vector<char32_t>{'a', 0xE9, 0xFFFD, 0xFFFD, 0xFFFD, 'b', 0x1F600, 0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(UnicodeText, TrimsUnicodeWhitespaceOnly)
{
    EXPECT_EQ(tabro::text::trim_white_space(" \t\u00a0a b\u2003\n"), "a b");
    EXPECT_EQ(tabro::text::trim_white_space("\u200b x"), "\u200b x") << "zero width space is not White_Space";
    EXPECT_EQ(tabro::text::trim_white_space(" \u3000 "), "");
    EXPECT_EQ(tabro::text::trim_white_space("a\xff "), "a\xff");
}

TEST(UnicodeText, UpperCaseForMatching)
{
    EXPECT_EQ(upper_for_match("biu2"), "BIU2");
    EXPECT_EQ(upper_for_match("rıght"), "RIGHT");
    EXPECT_EQ(upper_for_match("ſt\u00df"), "STSS");
    EXPECT_EQ(upper_for_match("é"), "é") << "never equal to an ASCII code, kept as is";
}
