#pragma once
// The one gate to the system's default handler for addresses.

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace tabro::ui {

// Opens `url` with the system's default handler when its scheme is allowed; the error text
// otherwise ("unsupported link"). Logs nothing.
std::optional<std::string> open_external_link(framework::App& app, std::string_view url);

}  // namespace tabro::ui
