#pragma once
// The refusal texts of our JSON record readers, worded alike for every record: what was found
// and what was expected.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace tabro::text {

// "invalid type: <found>, expected <expected>", e.g. "invalid type: null, expected a string".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// The same for a secret's field: only the kind of what was found, never its value.
std::string invalid_secret_type(const nlohmann::json& value, std::string_view expected);

// "invalid length <length>, expected <expected>".
std::string invalid_length(std::size_t length, std::string_view expected);

// A positional form with more elements than the record has fields.
std::string too_long(std::size_t length);

// "missing field `<name>`".
std::string missing_field(std::string_view name);

}  // namespace tabro::text
