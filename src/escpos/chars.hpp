#pragma once
// Characters as the printer path reads them: walking UTF-8 one character at a time, and
// upper-casing for comparing values with ASCII codes. The shared Unicode rules (White_Space,
// trimming) are in text/unicode_text.hpp.

#include <cstddef>
#include <string>
#include <string_view>

namespace tabro::escpos {

// Decodes the character that starts at `pos` and moves `pos` past it. A malformed sequence
// counts as one character U+FFFD per bad byte, so every byte is consumed exactly once.
char32_t next_char(std::string_view text, std::size_t& pos);

// Upper case of `text`, good for comparing with ASCII codes such as "CT" or "BIU2": every
// character whose Unicode upper case is plain ASCII is mapped (a-z, and also the dotless i,
// the long s, sharp s and the Latin ligatures); any other character is kept as it is, which
// can never make the result equal to an ASCII code.
std::string upper_for_match(std::string_view text);

}  // namespace tabro::escpos
