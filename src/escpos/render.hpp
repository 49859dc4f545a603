#pragma once
// JSON command list to ESC/POS printer bytes.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tabro::escpos {

std::vector<std::uint8_t> render_escpos(const nlohmann::json& commands, std::optional<unsigned> columns);

}  // namespace tabro::escpos
