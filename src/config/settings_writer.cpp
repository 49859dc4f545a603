#include "config/settings_writer.hpp"

#include <nlohmann/json.hpp>

namespace tabro::config {
namespace {

// The JSON writer's escaping; text that is not UTF-8 (which the reader never lets in) would
// come out with replacement characters rather than stop the save.
std::string json_text(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string write_settings(const Settings& s)
{
    const std::pair<const char*, nlohmann::json> entries[] = {
        {"pos", s.pos},
        {"customUrl", s.custom_url},
        {"keepInTray", s.keep_in_tray},
        {"autostart", s.autostart},
        {"orderPopups", s.order_popups},
        {"zoom", s.zoom},  // the writer gives null for a value that is not finite
        {"trayHintShown", s.tray_hint_shown},
    };
    std::string out = "{\n";
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        out += "  " + json_text(entries[i].first) + ": " + json_text(entries[i].second);
        out += i + 1 < std::size(entries) ? ",\n" : "\n";
    }
    out += "}";
    return out;
}

}  // namespace tabro::config
