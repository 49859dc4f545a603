/*
 * Turns optional JSON job values into the texts the printing code reads, and takes a receipt's
 * column count from the settings width when it is a whole number in range.
 */
#include "print/print_job.hpp"

#include "text/json_text.hpp"
#include "text/unicode_text.hpp"

#include <charconv>
#include <cstdint>

namespace tabro::print {

// Non-integral numbers go through json_number_text, integers through their JSON digits, strings
// are trimmed, and every other kind (boolean, null, object, array, absent) gives an empty text.
std::string json_value_text(const std::optional<nlohmann::json>& value)
{
    if (!value) return {};
    if (value->is_number_float()) return text::json_number_text(value->get<double>());
    if (value->is_number()) return value->dump();
    if (value->is_string()) return std::string(text::trim_white_space(value->get_ref<const std::string&>()));
    return {};
}

namespace {

// Accepts a non-negative JSON integer, or decimal text with optional surrounding white space and
// one leading "+". For example " +42 " gives 42, while "42x", "4.2" and a JSON 42.5 give nullopt.
std::optional<std::uint64_t> whole_number(const nlohmann::json& width)
{
    if (width.is_number_unsigned()) return width.get<std::uint64_t>();
    if (width.is_number_integer()) {
        const auto n = width.get<std::int64_t>();
        if (n >= 0) return static_cast<std::uint64_t>(n);
        return std::nullopt;
    }
    if (!width.is_string()) return std::nullopt;
    std::string_view text = text::trim_white_space(width.get_ref<const std::string&>());
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // from_chars takes no sign for unsigned numbers, so "+-3" and "-3" fail here.
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Overflow past 64 bits is reported by from_chars as an error, so it also gives nullopt.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return n;
}

}  // namespace

std::optional<unsigned> job_columns(const PrintJob& job)
{
    const auto& settings = job.option.settings;
    if (!settings || !settings->width) return std::nullopt;
    const auto n = whole_number(*settings->width);
    // Only 16 to 96 columns count; for example "80" gives 80, while 15 or 100 gives nullopt.
    if (!n || *n < 16 || *n > 96) return std::nullopt;
    return static_cast<unsigned>(*n);
}

}  // namespace tabro::print
