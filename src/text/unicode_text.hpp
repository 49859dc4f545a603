#pragma once
// The Unicode handling the program needs, without a Unicode library: UTF-8 decoding and
// checking, the White_Space property, trimming, and the full lower-case mapping.

#include <cstddef>
#include <string>
#include <string_view>

namespace tabro::text {

// Stands for a byte that starts no well-formed UTF-8 sequence.
inline constexpr char32_t not_utf8 = 0xFFFFFFFF;

struct Utf8Char {
    char32_t code_point;  // not_utf8 for a byte that starts no well-formed sequence
    std::size_t length;   // bytes used; 1 for a byte that is not UTF-8
};

// The character that starts at byte `at` (< text.size()). Strict: no overlong forms, no
// surrogates, nothing past U+10FFFF; a malformed sequence uses up one byte, so every byte is
// read exactly once when walking forwards.
Utf8Char decode_utf8_at(std::string_view text, std::size_t at);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// The Unicode simple lower-case mapping of one code point, from glibc's C.UTF-8 tables
// whatever the process locale is; only ASCII is mapped when those tables are missing.
char32_t simple_lower(char32_t cp);

// The Unicode White_Space property (25 code points: tab to carriage return, space, next line,
// no-break space, ogham space mark, the spaces U+2000 to U+200A, the line and paragraph
// separators, narrow no-break space, medium mathematical space and ideographic space).
bool is_white_space(char32_t c);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The text without White_Space characters at either end. Bytes that are not UTF-8 count as
// text, never as white space.
std::string_view trim_white_space(std::string_view text);

// The text with every White_Space character removed, wherever it stands.
std::string remove_white_space(std::string_view text);

// The full Unicode lower-case mapping of the text (see unicode_text.cpp for what it covers).
// Bytes that are not UTF-8 are kept unchanged.
std::string to_lower_full(std::string_view text);

}  // namespace tabro::text
