#pragma once
// The user's settings record, kept in "settings.json".

#include <string>

namespace tabro::config {

struct Settings {
    std::string pos = "beta";
    std::string custom_url;
    bool keep_in_tray = true;
    bool autostart = true;
    bool order_popups = true;
    double zoom = 1.0;
    bool tray_hint_shown = false;

    bool operator==(const Settings&) const = default;
};

inline Settings default_settings() { return {}; }

}  // namespace tabro::config
