#pragma once
// How the renderer reads the loose JSON values of a command.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace tabro::escpos {

// JSON null gives "", a JSON text itself, anything else its compact JSON text (numbers in
// their shortest form).
std::string escpos_value_string(const nlohmann::json& value);

// The same text, borrowed from `value` when it is a JSON text and built in `holder` otherwise.
std::string_view escpos_value_view(const nlohmann::json& value, std::string& holder);

// A number or a decimal text as a signed 64-bit integer; anything unreadable gives `fallback`.
std::int64_t escpos_value_int(const nlohmann::json& value, std::int64_t fallback);

}  // namespace tabro::escpos
