#pragma once
// The program's one road to the system's default handler for an address.

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace tabro::ui {

// Opens http, https, mailto, tel and whatsapp addresses with the default handler through the
// application's opener. Returns the error text (parser, "unsupported link" or the opener's),
// nothing on success. Logs nothing. Any thread.
std::optional<std::string> open_external_link(framework::App& app, std::string_view url);

}  // namespace tabro::ui
