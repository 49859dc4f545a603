/*
 * Encodes text into the printer's one-byte-per-character form and builds the bold, italic and
 * underline commands. escpos_encode_text copies ASCII runs directly and decodes other characters
 * one at a time. It counts characters, not bytes, against the limit, which the table code uses to
 * cut cells to a width.
 */
#include "escpos/render_state.hpp"

#include "escpos/chars.hpp"

#include <string>

namespace tabro::escpos {

std::size_t escpos_encode_text(Bytes& out, std::string_view text, std::size_t limit)
{
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size() && count < limit) {
        // A run of ASCII goes in whole, one byte per character: receipts are mostly ASCII.
        const std::size_t room = limit - count;
        // The run may not pass the remaining room: with limit 5, count 2 and a long text, run_end
        // is pos + 3.
        const std::size_t run_end = text.size() - pos < room ? text.size() : pos + room;
        std::size_t run = pos;
        while (run < run_end && static_cast<unsigned char>(text[run]) < 0x80) ++run;
        out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(pos),
                   text.begin() + static_cast<std::ptrdiff_t>(run));
        count += run - pos;
        pos = run;
        if (pos == text.size() || count == limit) break;
        const char32_t c = next_char(text, pos);
        // Latin-1 characters are sent as their code point, so é becomes 0xE9. U+FFFD from a bad
        // byte, and anything above U+00FF, become "?".
        out.push_back(c < 0x100 ? static_cast<std::uint8_t>(c) : '?');
        ++count;
    }
    return count;
}

void escpos_text_line(Bytes& out, std::string_view text)
{
    escpos_encode_text(out, text);
    out.push_back('\n');
}

void escpos_style_bytes(Bytes& out, std::string_view code)
{
    struct Style {
        std::string_view code;
        bool bold;
        bool italic;
        std::uint8_t underline;
    };
    // Only these spellings: other orders of the same letters (UB, IB) are not styles.
    static constexpr Style styles[] = {
        {"B", true, false, 0},   {"I", false, true, 0},   {"U", false, false, 1},
        {"BI", true, true, 0},   {"BU", true, false, 1},  {"IU", false, true, 1},
        {"U2", false, false, 2}, {"BIU", true, true, 1},  {"BU2", true, false, 2},
        {"IU2", false, true, 2}, {"BIU2", true, true, 2},
    };
    const std::string upper = upper_for_match(code);
    // An unmatched code such as "normal" or "" leaves every flag off, so the bytes switch all
    // three styles off.
    Style style{{}, false, false, 0};
    for (const auto& s : styles) {
        if (s.code == upper) style = s;
    }
    // Bold, italic and underline are all sent every time, so each style fully replaces the one
    // before it.
    append(out, {0x1B, 0x45, static_cast<std::uint8_t>(style.bold ? 1 : 0)});
    append(out, {0x1B, static_cast<std::uint8_t>(style.italic ? 0x34 : 0x35)});
    append(out, {0x1B, 0x2D, style.underline});
}

}  // namespace tabro::escpos
