#include "text/lower_case.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "text/unicode_text.hpp"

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

char32_t simple_lower(char32_t cp)
{
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    const locale_t loc = utf8_locale();
    if (loc == static_cast<locale_t>(nullptr)) return cp;  // no tables: only ASCII is mapped
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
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
