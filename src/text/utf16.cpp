/*
 * Converts between UTF-8 and UTF-16 code units. UTF-8 is decoded one character at a time with
 * decode_utf8_at, and malformed bytes become U+FFFD. Both UTF-16 readers share one decoder that
 * joins surrogate pairs and asks a callback what to do with a lone surrogate: the lossy form
 * substitutes U+FFFD and carries on, while the strict form stops and gives nothing.
 */
#include "text/utf16.hpp"

#include "text/unicode_text.hpp"

namespace tabro::text {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes the whole text; an unpaired surrogate is passed to `unpaired`, which says whether
// to go on (with U+FFFD in its place).
template <class Unpaired>
bool decode_utf16(std::u16string_view text, std::string& out, Unpaired unpaired)
{
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        char32_t cp = u;
        if (is_high_surrogate(u) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i consumes
            // the low unit, so the loop's own increment moves past the pair.
            cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            if (!unpaired()) return false;
            cp = replacement;
        }
        append_utf8(out, cp);
    }
    return true;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char d = decode_utf8_at(text, i);
        i += d.length;
        const char32_t cp = d.code_point == not_utf8 ? replacement : d.code_point;
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // Example: U+1F600 less 0x10000 is 0xF600, giving the high unit 0xD800 + 0x3D = 0xD83D
            // and the low unit 0xDC00 + 0x200 = 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view text)
{
    std::string out;
    decode_utf16(text, out, [] { return true; });
    return out;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text)
{
    std::string out;
    if (!decode_utf16(text, out, [] { return false; })) return std::nullopt;
    return out;
}

}  // namespace tabro::text
