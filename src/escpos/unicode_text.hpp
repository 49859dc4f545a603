#pragma once
// The few Unicode rules the printer path needs: walking UTF-8 by character, the White_Space
// property for trimming, and upper-casing for comparing values with ASCII codes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tabro::escpos {

// Decodes the character that starts at `pos` and moves `pos` past it. A malformed sequence
// counts as one character U+FFFD per bad byte, so every byte is consumed exactly once.
char32_t next_char(std::string_view text, std::size_t& pos);

// Unicode White_Space (what Unicode-aware trimming removes).
bool is_unicode_space(char32_t c);

std::string_view trim_unicode_space(std::string_view text);

// Upper case of `text`, good for comparing with ASCII codes such as "CT" or "BIU2": every
// character whose Unicode upper case is plain ASCII is mapped (a-z, and also the dotless i,
// the long s, sharp s and the Latin ligatures); any other character is kept as it is, which
// can never make the result equal to an ASCII code.
std::string upper_for_match(std::string_view text);

}  // namespace tabro::escpos
