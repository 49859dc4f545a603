/*
 * Checks the Unicode helpers: full lower-casing, white-space trimming, UTF-8 validation, decoding
 * of one character and encoding one back. Each test walks a table of inputs under SCOPED_TRACE, so
 * a failure names the row that broke, and compares against literal expected bytes. Malformed UTF-8
 * runs through all of it: lower-casing keeps stray bytes as they are, validation rejects them, and
 * the decoder reports each one as not_utf8 with a length of one.
 */
#include "text/unicode_text.hpp"

#include <gtest/gtest.h>

#include <utility>

// The Greek rows show that capital sigma takes the final form only after a letter with no letter
// following. An apostrophe keeps it inside the word, while a following period or stray byte leaves
// it final.
TEST(UnicodeText, FullLowerCaseMapping)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ABC-123", "abc-123"},
        {"\u00c0\u00c9\u00de", "\u00e0\u00e9\u00fe"},          // Latin-1
        {"\u0416\u0401", "\u0436\u0451"},                      // Cyrillic
        {"\u1e9e", "\u00df"},                                  // capital sharp s
        {"\u0130", "i\u0307"},                                 // the one longer mapping
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // word-final sigma
        {"\u03a3\u0391", "\u03c3\u03b1"},                      // sigma at the start
        {"\u03a3", "\u03c3"},                                  // alone
        {"\u0391\u03a3'\u0392", "\u03b1\u03c3'\u03b2"},        // apostrophe inside a word
        {"\u0391\u03a3.", "\u03b1\u03c2."},                     // before punctuation
        {"\uff21", "\uff41"},                                   // fullwidth A
        {"\U00010400", "\U00010428"},                           // Deseret, four-byte UTF-8
        {"x\xff" "A", "x\xff" "a"},                            // bytes that are not UTF-8 stay
        {"a\xff\xbc\xa1" "B", "a\xff\xbc\xa1" "b"},
        {"\u039f\u03a3\xff", "\u03bf\u03c2\xff"},                 // a stray byte ends no word
    };
    for (const auto& [input, lower] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(tabro::text::to_lower_full(input), lower);
    }
}

TEST(UnicodeText, TrimAndValidity)
{
    // Trimming removes Unicode white space, such as the ideographic space and the no-break space,
    // as well as ASCII. The zero width space does not count as white space here, so it stays at
    // both ends. An input of spaces only trims to an empty string.
    EXPECT_EQ(tabro::text::trim_white_space("\u3000 a b \u00a0\n"), "a b");
    EXPECT_EQ(tabro::text::trim_white_space(" \t "), "");
    EXPECT_EQ(tabro::text::trim_white_space("\u200ba\u200b"), "\u200ba\u200b");

    // Each invalid row breaks one UTF-8 rule: a lead byte with no continuation, an overlong
    // two-byte form, an encoded surrogate, a code point past U+10FFFF, and a byte that never
    // occurs in UTF-8.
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

// decode_utf8_at reads one code point at an offset and returns it with its byte length. On any
// malformed sequence it gives not_utf8 and a length of 1, so a caller steps over one byte only.
// The "\xc3" "A" row shows this: the A is left to be read next.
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
    // The four code points need one, two, three and four bytes, so the round trip covers every
    // UTF-8 length.
    for (char32_t cp : {U'A', U'\u00e4', U'\u20ac', U'\U0001f600'}) tabro::text::append_utf8(round_trip, cp);
    EXPECT_EQ(round_trip, "A\u00e4\u20ac\U0001f600");
}
