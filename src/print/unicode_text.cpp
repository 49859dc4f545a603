/*
 * Thin wrappers over the shared text helpers, plus a prefix bounded by character count and an
 * ASCII-only case-insensitive comparison.
 */
#include "print/unicode_text.hpp"

#include "text/unicode_text.hpp"

namespace tabro::print {

std::string unicode_lower(std::string_view text)
{
    return text::to_lower_simple(text);
}

std::string_view trim_unicode_space(std::string_view text)
{
    return text::trim_white_space(text);
}

std::string first_chars(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    // Advances by whole UTF-8 sequences. For "héllo" with count 2, it steps 1 byte and then 2
    // bytes, returning the 3-byte "hé".
    for (std::size_t n = 0; n < count && i < text.size(); ++n) i += text::decode_utf8_at(text, i).length;
    return std::string(text.substr(0, i));
}

bool ascii_iequal(std::string_view a, std::string_view b)
{
    // Texts of different lengths can never match, since the comparison is byte by byte.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace tabro::print
