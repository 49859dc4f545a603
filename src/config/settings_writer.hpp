#pragma once

#include <string>

#include "config/settings.hpp"

namespace tabro::config {

// The text of "settings.json": the seven keys in declared order, two-space indent, no line
// break after the closing brace. "zoom" in the shortest form that reads back as the same
// double (1.0 stays "1.0"), or null when it is not finite.
std::string write_settings(const Settings& settings);

}  // namespace tabro::config
