#pragma once
// The few Unicode text rules printing needs on UTF-8 text: lower case, white space trimming,
// cutting to a number of characters, and an ASCII-only case-insensitive comparison.
// Bytes that are not valid UTF-8 are kept as they are and count as one character each.

#include <cstddef>
#include <string>
#include <string_view>

namespace tabro::print {

// Lower case by the Unicode simple case mapping.
std::string unicode_lower(std::string_view text);

// Without leading and trailing characters of the Unicode White_Space property.
std::string_view trim_unicode_space(std::string_view text);

// The first `count` characters (Unicode scalar values), never cut inside one.
std::string first_chars(std::string_view text, std::size_t count);

// Equal when only the 26 ASCII letters differ in case; every other byte must match.
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace tabro::print
