#pragma once
// Cutting UTF-8 text to a number of characters, for the short texts printing shows (an error
// kept in a reply, the start of the machine id on a test page).

#include <cstddef>
#include <string>
#include <string_view>

namespace tabro::print {

// The first `count` characters (Unicode scalar values), never cut inside one. Bytes that are
// not valid UTF-8 are kept as they are and count as one character each.
std::string first_chars(std::string_view text, std::size_t count);

}  // namespace tabro::print
