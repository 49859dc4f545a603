#pragma once
// JSON values written as text the way the page and the order server write them: compact, and
// each fractional number in its shortest form ("1e20", "1e-7", "2.5"), where the JSON library
// would write "1e+20" and "1e-07".

#include <nlohmann/json.hpp>

#include <string>

namespace tabro::text {

// The fewest digits that read back as the same double; plain notation from 1e-5 up to below
// 1e16, otherwise one digit, the rest as a fraction and "e" with the exponent ("1.5e300",
// "1e-7"). A whole value keeps ".0". Not-a-number and the infinities give "null".
std::string json_number_text(double value);

// Compact JSON text of the value, numbers as above; text that is not UTF-8 is replaced, never
// thrown over. Recurses once per level of nesting: the caller bounds the depth.
std::string compact_json(const nlohmann::json& value);

}  // namespace tabro::text
