#pragma once
// Case rules for texts that are ASCII by their nature (URL schemes and hosts, printer names):
// only the 26 letters A-Z change case, whatever the process locale is; every other byte,
// UTF-8 included, is kept as it is.

#include <string>
#include <string_view>

namespace tabro::text {

char ascii_lower(char c);

std::string ascii_lower(std::string_view text);

// Equal when only the 26 ASCII letters differ in case; every other byte must match.
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace tabro::text
