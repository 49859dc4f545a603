#pragma once
// The few pieces of Unicode handling that identifiers and typed addresses need, without a
// Unicode library: the White_Space property, trimming, UTF-8 checking and a full lower-case
// mapping.

#include <string>
#include <string_view>

namespace tabro::text {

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
