#pragma once
// JSON that comes from outside the program: order-server messages and the page's commands. The JSON library parses
// without recursion, but copying, writing out and comparing a value recurse once per level of
// nesting, so a message of a few hundred kilobytes of "[[[[..." would overflow the stack of
// whichever thread first copies it. Such a value is refused while it is parsed.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace tabro::text {

// Order-server messages: far above any real order; the page emitter and the receipt renderer
// cut at 100 anyway.
inline constexpr std::size_t max_order_json_depth = 128;

// A page's command arguments carry the page's own values through (a receipt's reference
// data), which pages have sent 10,000 levels deep. The commands copy them, which has run out
// of an 8 MiB stack between 50,000 and 100,000 levels.
inline constexpr std::size_t max_page_json_depth = 16'384;

// The parsed value, or a discarded one (`is_discarded()`) when the text is not JSON or nests
// arrays and objects more than `max_depth` levels deep. The depth is counted as the parser
// goes, so nothing of an over-deep value is kept.
nlohmann::json parse_outside_json(std::string_view text, std::size_t max_depth);

}  // namespace tabro::text
