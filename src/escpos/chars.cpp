/*
 * Decodes UTF-8 for the printer path by handing each step to the shared text decoder, and builds
 * an upper-case form that is used only to compare command values with ASCII codes. upper_for_match
 * walks the input with next_char, so a malformed byte becomes one U+FFFD step and its byte is
 * copied through rather than dropped.
 */
#include "escpos/chars.hpp"

#include "text/unicode_text.hpp"

namespace tabro::escpos {

char32_t next_char(std::string_view text, std::size_t& pos)
{
    const text::Utf8Char c = text::decode_utf8_at(text, pos);
    pos += c.length;
    // pos moves by the length the decoder reports, and a rejected sequence is given back as
    // U+FFFD.
    return c.code_point == text::not_utf8 ? U'\uFFFD' : c.code_point;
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
        // The character's own bytes are copied, so "é" stays two bytes and can never equal an
        // ASCII code.
        default: out.append(text.substr(start, pos - start)); break;
        }
    }
    return out;
}

}  // namespace tabro::escpos
