#pragma once
// Lower-casing by the Unicode case mappings, from glibc's tables whatever the process locale is.

#include <string>
#include <string_view>

namespace tabro::text {

// The Unicode simple lower-case mapping of one code point, from glibc's C.UTF-8 tables
// whatever the process locale is; only ASCII is mapped when those tables are missing.
char32_t simple_lower(char32_t cp);

// The full Unicode lower-case mapping of the text (see lower_case.cpp for what it covers).
// Bytes that are not UTF-8 are kept unchanged.
std::string to_lower_full(std::string_view text);

}  // namespace tabro::text
