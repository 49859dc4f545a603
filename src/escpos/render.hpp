#pragma once
// Turns a receipt, given as a JSON list of small command objects, into the bytes an ESC/POS
// printer understands. Pure apart from two log lines; never fails: a command it cannot use is
// skipped and the rest of the list still prints.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tabro::escpos {

// `columns`: the line width in characters when the caller knows it (it then holds for the
// whole list); without it lines are 48 wide and every "font" command picks 42 or 56.
std::vector<std::uint8_t> render_escpos(std::span<const nlohmann::json> commands,
                                        std::optional<unsigned> columns = std::nullopt);

// The same bytes, and whether the list was rendered to its end. A list whose output would
// pass max_output_bytes stops before the command that crosses it: such a receipt lacks its
// end (totals, the cut) and must not be printed as if it were whole.
struct Receipt {
    std::vector<std::uint8_t> bytes;
    bool complete = true;
};
Receipt render_receipt(std::span<const nlohmann::json> commands, std::optional<unsigned> columns = std::nullopt);

}  // namespace tabro::escpos
