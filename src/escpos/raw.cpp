/*
 * Turns a "raw" command value into bytes that are appended as they are to the render output. An
 * array adds its non-negative integer elements, and any other value is read as text of hexadecimal
 * digit pairs. The hex text is checked as a whole before any byte is written, so a bad value adds
 * nothing rather than a partial prefix.
 */
#include "escpos/commands.hpp"

#include "escpos/chars.hpp"
#include "escpos/values.hpp"
#include "runtime/log.hpp"
#include "text/unicode_text.hpp"

#include <string>

namespace tabro::escpos {

namespace {

// Returns the value of one hexadecimal digit, or -1 for any other character. Callers check for -1
// before using the result.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void raw_from_array(const nlohmann::json& value, Bytes& out)
{
    for (const auto& element : value) {
        // Only non-negative integers are bytes; their low eight bits are sent.
        if (element.is_number_unsigned()) {
            // For example, 300 becomes 44 (300 mod 256). Negative numbers, floats, strings and
            // nested values are skipped without a log line.
            out.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
        } else if (element.is_number_integer() && element.get<std::int64_t>() >= 0) {
            out.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
        }
    }
}

void raw_from_hex(const nlohmann::json& value, Bytes& out)
{
    std::string holder;
    const std::string_view text = escpos_value_view(value, holder);

    // Blanks, line breaks and ":" only separate digit pairs.
    std::string digits;
    digits.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = next_char(text, pos);
        if (c == ':' || text::is_white_space(c)) continue;
        // The character's bytes are kept whole, so a non-ASCII character stays in and later fails
        // the hex check.
        digits.append(text.substr(start, pos - start));
    }
    if (digits.empty()) return;

    // An odd count cannot form pairs, so "1B4" is rejected whole.
    bool ok = digits.size() % 2 == 0;
    for (std::size_t i = 0; ok && i < digits.size(); ++i) ok = hex_digit(digits[i]) >= 0;
    if (!ok) {
        log::get(log::escpos)->warn("escpos: raw value is not hex, skipped");
        return;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(hex_digit(digits[i]) * 16 + hex_digit(digits[i + 1])));
    }
}

}  // namespace

void render_raw(const nlohmann::json& value, RenderState& state)
{
    if (value.is_array()) {
        raw_from_array(value, state.bytes);
    } else {
        raw_from_hex(value, state.bytes);
    }
}

}  // namespace tabro::escpos
