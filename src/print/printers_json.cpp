/*
 * Turns each SystemPrinter into one JSON object and collects them in an array. ordered_json keeps
 * the keys in insertion order, and an empty input still gives an empty array.
 */
#include "print/printers_json.hpp"

namespace tabro::print {

nlohmann::ordered_json printers_json(const std::vector<SystemPrinter>& printers)
{
    auto list = nlohmann::ordered_json::array();
    for (const auto& p : printers) {
        nlohmann::ordered_json o;
        o["name"] = p.name;
        o["displayName"] = p.display_name;
        o["description"] = p.description;
        o["status"] = p.status;
        o["isDefault"] = p.is_default;
        o["kind"] = p.kind;
        list.push_back(std::move(o));
    }
    return list;
}

}  // namespace tabro::print
