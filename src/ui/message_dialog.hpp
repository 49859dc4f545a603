#pragma once
// Message dialogs as the program's own code puts them up.

#include <string_view>

#include "framework/app.hpp"

namespace tabro::ui {

// A dialog with one OK button: kind "warning" or "error" (exactly), else information; the
// text, and under it the trimmed detail when there is one. Returns at once; reports nothing.
// Any thread.
void show_message_dialog(framework::App& app, std::string_view kind, std::string_view title, std::string_view text,
                         std::string_view detail);

}  // namespace tabro::ui
