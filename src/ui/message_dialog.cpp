#include "ui/message_dialog.hpp"

#include <string>

#include "framework/message_dialog.hpp"

namespace tabro::ui {

void show_message_dialog(framework::App& app, std::string_view kind, std::string_view title, std::string_view text,
                         std::string_view detail)
{
    // The dialog plugin is registered before the loop runs; without it there is nobody to show.
    auto dialogs = app.state<framework::MessageDialogs>();
    if (!dialogs) return;
    framework::show_message_dialog(*dialogs, kind, std::string(title), text, detail);
}

}  // namespace tabro::ui
