#include "text/unicode_text.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace tabro::text {
namespace {

// The C.UTF-8 locale's character tables, made once. They are glibc's copy of the Unicode
// simple case mappings; a private locale object leaves the process locale alone.
locale_t utf8_locale()
{
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

bool is_cased(char32_t cp)
{
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    const locale_t loc = utf8_locale();
    if (loc == static_cast<locale_t>(nullptr)) return false;
    const auto w = static_cast<wint_t>(cp);
    return iswupper_l(w, loc) || iswlower_l(w, loc) || towlower_l(w, loc) != w || towupper_l(w, loc) != w;
}

// Close to the Case_Ignorable property for the characters that stand inside words:
// apostrophes, period, colon, middle dot, soft hyphen, the zero-width joiners and the
// combining-mark blocks.
bool is_case_ignorable(char32_t cp)
{
    switch (cp) {
    case 0x27: case 0x2E: case 0x3A: case 0x5E: case 0x60: case 0xA8: case 0xAD: case 0xAF:
    case 0xB4: case 0xB7: case 0xB8: case 0x2018: case 0x2019: case 0x2024: case 0x2027:
    case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
        return true;
    default:
        break;
    }
    return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x02B0 && cp <= 0x036F) ||
           (cp >= 0x0483 && cp <= 0x0489) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

// Greek capital sigma becomes final sigma at the end of a word: a cased letter before it
// and none after it, case-ignorable characters skipped on both sides.
bool is_final_sigma(const std::u32string& cps, std::size_t at)
{
    bool cased_before = false;
    for (std::size_t k = at; k-- > 0;) {
        if (is_case_ignorable(cps[k])) continue;
        cased_before = cps[k] != not_utf8 && is_cased(cps[k]);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t k = at + 1; k < cps.size(); ++k) {
        if (is_case_ignorable(cps[k])) continue;
        return cps[k] == not_utf8 || !is_cased(cps[k]);
    }
    return true;
}

}  // namespace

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

char32_t simple_lower(char32_t cp)
{
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    const locale_t loc = utf8_locale();
    if (loc == static_cast<locale_t>(nullptr)) return cp;  // no tables: only ASCII is mapped
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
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

// Covered: every simple lower-case mapping in glibc's C.UTF-8 tables (the Unicode version
// of the C library), the one unconditional multi-character mapping of SpecialCasing.txt
// (U+0130 to "i" plus U+0307 combining dot above) and the final-sigma rule, with the
// Case_Ignorable set approximated as above. Language-specific rules (Turkish, Lithuanian)
// are not applied, as in a locale-independent lower-casing.
std::string to_lower_full(std::string_view text)
{
    std::u32string cps;
    std::u32string raw_bytes;  // the byte behind each not_utf8 entry, in order
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char d = decode_utf8_at(text, i);
        cps += d.code_point;
        if (d.code_point == not_utf8) raw_bytes += static_cast<unsigned char>(text[i]);
        i += d.length;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t next_raw = 0;
    for (std::size_t k = 0; k < cps.size(); ++k) {
        const char32_t cp = cps[k];
        if (cp == not_utf8) {
            out += static_cast<char>(raw_bytes[next_raw++]);
        } else if (cp == 0x0130) {
            out += 'i';
            append_utf8(out, 0x0307);
        } else if (cp == 0x03A3) {
            append_utf8(out, is_final_sigma(cps, k) ? 0x03C2 : 0x03C3);
        } else {
            append_utf8(out, simple_lower(cp));
        }
    }
    return out;
}

}  // namespace tabro::text
