/*
 * Writes JSON text by hand so that fractional numbers come out in a short form. json_number_text
 * rebuilds the shortest round-trip digits from to_chars' scientific output into plain or exponent
 * notation. compact_json walks a value recursively: it sends floats there, and sends strings and
 * keys through the library's escaping, which replaces text that is not UTF-8. Other scalars keep
 * the library's own text.
 */
#include "text/json_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace tabro::text {

std::string json_number_text(double value)
{
    if (!std::isfinite(value)) return "null";
    // The shortest digits that round-trip, as "d.ddde±XX".
    char buffer[64];
    // 64 bytes is more than any shortest scientific form of a double needs.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits(1, text.front());
    // This drops the decimal point: "2.5e+00" gives digits "25", and "1e+20" has no point (e is 1)
    // so it gives "1".
    if (e > 1) digits.append(text.substr(2, e - 2));
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    const bool negative_exponent = exponent_text.front() == '-';
    exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (negative_exponent) exponent = -exponent;

    // The value is 0.<digits> times ten to the power `point`.
    const int length = static_cast<int>(digits.size());
    // point counts the digits before the decimal point: 2.5 has exponent 0, so point is 1.
    const int point = exponent + 1;
    // A whole value of up to 16 digits: 1e15 gives digits "1" and point 16, so the text is "1",
    // fifteen zeros and ".0".
    if (length <= point && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (0 < point && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (-5 < point && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        // 1e20 has point 21 and gives "1e20"; 1.5e300 gives "1.5e300".
        out += digits.front();
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
    return out;
}

namespace {

void write_string(std::string& out, const std::string& text)
{
    // Dumping a one-string json uses the library's escaping and replaces invalid UTF-8 with U+FFFD
    // instead of throwing.
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void write(std::string& out, const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::number_float: out += json_number_text(value.get<double>()); break;
    case nlohmann::json::value_t::string: write_string(out, value.get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            // exchange returns the old flag and clears it, so a comma goes before every element
            // except the first.
            if (!std::exchange(first, false)) out += ',';
            write(out, element);
        }
        out += ']';
        break;
    }
    case nlohmann::json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, element] : value.items()) {
            if (!std::exchange(first, false)) out += ',';
            write_string(out, key);
            out += ':';
            write(out, element);
        }
        out += '}';
        break;
    }
    default: out += value.dump(); break;  // null, booleans, whole numbers, binary
    }
}

}  // namespace

std::string compact_json(const nlohmann::json& value)
{
    std::string out;
    write(out, value);
    return out;
}

}  // namespace tabro::text
