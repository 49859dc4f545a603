/*
 * Forwards both UTF-8 helpers unchanged to the shared text library, adding no checks of its own.
 */
#include "framework/utf8_text.hpp"

#include "text/unicode_text.hpp"

namespace tabro::framework {

bool valid_utf8(std::string_view text)
{
    return text::is_valid_utf8(text);
}

std::string_view trim_unicode_space(std::string_view text)
{
    return text::trim_white_space(text);
}

}  // namespace tabro::framework
