#include "text/unicode_text.hpp"

namespace tabro::text {

Utf8Char decode_utf8_at(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {not_utf8, 1};
    }
    if (at + length > text.size()) return {not_utf8, 1};
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(at + k);
        if ((b & 0xC0) != 0x80) return {not_utf8, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {not_utf8, 1};
    return {cp, length};
}

void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_white_space(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char d = decode_utf8_at(bytes, i);
        if (d.code_point == not_utf8) return false;
        i += d.length;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Char d = decode_utf8_at(text, begin);
        if (d.code_point == not_utf8 || !is_white_space(d.code_point)) break;
        begin += d.length;
    }
    // Find the end of the last character that is not white space, walking forwards so
    // that multi-byte characters are never cut.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        const Utf8Char d = decode_utf8_at(text, i);
        i += d.length;
        if (d.code_point == not_utf8 || !is_white_space(d.code_point)) end = i;
    }
    return text.substr(begin, end - begin);
}

std::string remove_white_space(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char d = decode_utf8_at(text, i);
        if (d.code_point == not_utf8 || !is_white_space(d.code_point)) out.append(text.substr(i, d.length));
        i += d.length;
    }
    return out;
}

}  // namespace tabro::text
