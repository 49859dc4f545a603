/*
 * Cuts UTF-8 text after a given number of characters, stepping by each decoded character's byte
 * length.
 */
#include "print/cut_text.hpp"

#include "text/unicode_text.hpp"

namespace tabro::print {

std::string first_chars(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) i += text::decode_utf8_at(text, i).length;
    return std::string(text.substr(0, i));
}

}  // namespace tabro::print
