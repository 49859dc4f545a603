/*
 * Reads a command's JSON value as text or as a whole number, whatever JSON type it arrives as. As
 * text, a string is used itself, null is empty, and any other value becomes its compact JSON
 * unless it nests past max_value_depth. As a number, integers, floats and numeric strings are
 * accepted, and anything else gives the caller's fallback.
 */
#include "escpos/values.hpp"

#include "escpos/limits.hpp"
#include "text/json_text.hpp"
#include "text/unicode_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tabro::escpos {

namespace {

// Walks the value without recursion, so the check itself cannot overflow the stack.
bool nested_deeper_than(const nlohmann::json& value, std::size_t limit)
{
    // The value itself has depth 1 and scalars never count, so [1] passes a limit of 1 while [[1]]
    // fails at its inner array.
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending = {{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth > limit) return true;
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

}  // namespace

std::string_view escpos_value_view(const nlohmann::json& value, std::string& holder)
{
    // A string is returned without copying. holder is written only for other types, and it must
    // outlive the returned view.
    if (value.is_string()) return value.get_ref<const std::string&>();
    if (value.is_null()) return {};
    if (value.is_structured() && nested_deeper_than(value, max_value_depth)) return {};
    holder = text::compact_json(value);
    return holder;
}

std::string escpos_value_string(const nlohmann::json& value)
{
    std::string holder;
    return std::string(escpos_value_view(value, holder));
}

namespace {

std::int64_t from_text(std::string_view text, std::int64_t fallback)
{
    text = text::trim_white_space(text);
    // The "+" is dropped because from_chars does not accept it, so " +12 " gives 12 after
    // trimming.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // "+-5" is not a number: only one sign is allowed.
        if (!text.empty() && text.front() == '-') return fallback;
    }
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Trailing characters or an out-of-range value give the fallback; "12abc" and
    // "99999999999999999999" both do.
    if (ec != std::errc{} || end != text.data() + text.size()) return fallback;
    return n;
}

std::int64_t from_double(double d)
{
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    if (std::isnan(d)) return 0;
    // 2^63 itself does not fit in int64, so it and anything above saturate at the maximum, and NaN
    // reads as 0.
    if (d >= 9223372036854775808.0) return hi;
    if (d <= -9223372036854775808.0) return lo;
    return static_cast<std::int64_t>(d);  // truncates toward zero
}

}  // namespace

std::int64_t escpos_value_int(const nlohmann::json& value, std::int64_t fallback)
{
    using t = nlohmann::json::value_t;
    switch (value.type()) {
    case t::string: return from_text(value.get_ref<const std::string&>(), fallback);
    case t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        constexpr auto hi = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // Unsigned values above INT64_MAX saturate rather than wrapping negative.
        return static_cast<std::int64_t>(u > hi ? hi : u);
    }
    case t::number_integer: return value.get<std::int64_t>();
    case t::number_float: return from_double(value.get<double>());
    default: return fallback;
    }
}

}  // namespace tabro::escpos
