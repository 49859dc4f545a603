#include "print/unicode_text.hpp"

#include <locale.h>
#include <wctype.h>

#include <optional>

namespace tabro::print {
namespace {

struct Decoded {
    char32_t code;
    std::size_t length;  // 0: not valid UTF-8 at this position
};

Decoded decode(std::string_view s, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : 0;
    if (n == 0 || i + n > s.size()) return {0, 0};
    char32_t code = b0 & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
    return {code, n};
}

void encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The case tables of the C.UTF-8 locale, whatever locale the process itself runs in.
locale_t utf8_ctype()
{
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

std::string unicode_lower(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    locale_t loc = utf8_ctype();
    for (std::size_t i = 0; i < text.size();) {
        auto d = decode(text, i);
        if (d.length == 0) {
            out += text[i++];
            continue;
        }
        char32_t lower = d.code;
        if (d.code < 0x80) {
            if (d.code >= 'A' && d.code <= 'Z') lower = d.code + ('a' - 'A');
        } else if (loc) {
            lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(d.code), loc));
        }
        encode(lower, out);
        i += d.length;
    }
    return out;
}

std::string_view trim_unicode_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto d = decode(text, begin);
        if (d.length == 0 || !is_white_space(d.code)) break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        auto d = decode(text, start);
        if (d.length != end - start || !is_white_space(d.code)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string first_chars(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        auto d = decode(text, i);
        i += d.length == 0 ? 1 : d.length;
    }
    return std::string(text.substr(0, i));
}

bool ascii_iequal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace tabro::print
