#pragma once
// The strict reader of the settings record: an object (keys by name) or an array (keys by
// position in the declared order). Absent keys take their defaults, unknown keys are
// ignored; a wrong type, null, a duplicate key, malformed or trailing text or a byte-order
// mark rejects the whole record.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "config/settings.hpp"

namespace tabro::config {

struct SettingsRead {
    std::optional<Settings> settings;  // the record, when it was accepted
    std::string error;                 // why it was not, otherwise
};

// From the text of "settings.json".
SettingsRead read_settings(std::string_view json_text);

// From an already parsed value (the "settings" argument of a command). A parsed value can no
// longer show a duplicate key; the command channel's parser is responsible for that.
SettingsRead read_settings(const nlohmann::json& value);

}  // namespace tabro::config
