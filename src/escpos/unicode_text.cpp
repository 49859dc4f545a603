/*
 * Decodes UTF-8 strictly, tests the Unicode White_Space property for trimming, and builds the same
 * ASCII-matching upper case as the printer path. next_char does all the decoding here;
 * trim_unicode_space and upper_for_match both step through text with it, so a malformed byte is
 * one U+FFFD step in each of them.
 */
#include "escpos/unicode_text.hpp"

namespace tabro::escpos {

char32_t next_char(std::string_view text, std::size_t& pos)
{
    constexpr char32_t bad = 0xFFFD;
    // Callers must keep pos below text.size(); this function does no bounds check.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall to the bad case.
    // So do 0x80..0xBF and 0xF5..0xFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4, c = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return bad;
    }
    // A truncated sequence uses up only its lead byte, so the bytes after it are decoded on their
    // own.
    if (pos + len > text.size()) {
        ++pos;
        return bad;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return bad;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below the minimum 0x800), values past
    // U+10FFFF and UTF-16 surrogates, each by consuming one byte.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return bad;
    }
    pos += len;
    return c;
}

bool is_unicode_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_space(next_char(text, next))) break;
        begin = next;
    }
    // Walk forward to find the end of the last non-space character: UTF-8 cannot be decoded
    // backwards safely when it may be malformed.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        // end moves only past non-space characters, so "ab  " ends after "b". If everything after
        // begin is space, end stays at begin and the result is empty.
        if (!is_unicode_space(next_char(text, pos))) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::string upper_for_match(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = next_char(text, pos);
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
            continue;
        }
        switch (c) {
        case 0x00DF: out += "SS"; break;   // sharp s
        case 0x0131: out += 'I'; break;    // dotless i
        case 0x017F: out += 'S'; break;    // long s
        case 0xFB00: out += "FF"; break;
        case 0xFB01: out += "FI"; break;
        case 0xFB02: out += "FL"; break;
        case 0xFB03: out += "FFI"; break;
        case 0xFB04: out += "FFL"; break;
        case 0xFB05:
        case 0xFB06: out += "ST"; break;
        default: out.append(text.substr(start, pos - start)); break;
        }
    }
    return out;
}

}  // namespace tabro::escpos
