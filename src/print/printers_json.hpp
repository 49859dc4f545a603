#pragma once
// The installed-printer list as the pages receive it.

#include <nlohmann/json.hpp>
#include <vector>

#include "print/system_printers.hpp"

namespace tabro::print {

// The objects with their keys in field order: "name", "displayName", "description", "status",
// "isDefault", "kind".
nlohmann::ordered_json printers_json(const std::vector<SystemPrinter>& printers);

}  // namespace tabro::print
