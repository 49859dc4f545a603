#pragma once
// Small UTF-8 helpers for texts the plugins hand on to the desktop.

#include <string>
#include <string_view>

namespace tabro::framework {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view text);

// The text without white space (the Unicode White_Space property) at either end. Bytes that
// are not valid UTF-8 are never taken for white space.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace tabro::framework
