/*
 * Maps a kind text to a dialog kind and joins the text with its trimmed detail, then hands both in
 * one call to the dialog plugin.
 */
#include "framework/message_dialog.hpp"

#include "text/unicode_text.hpp"

namespace tabro::framework {

DialogKind dialog_kind(std::string_view kind)
{
    if (kind == "warning") return DialogKind::warning;
    if (kind == "error") return DialogKind::error;
    return DialogKind::information;
}

std::string dialog_message(std::string_view text, std::string_view detail)
{
    // Only the detail is trimmed, so a detail such as "  \n" adds nothing, while the text keeps
    // its own spacing.
    const auto trimmed = text::trim_white_space(detail);
    std::string message(text);
    if (!trimmed.empty()) {
        message += "\n\n";
        message += trimmed;
    }
    return message;
}

void show_message_dialog(MessageDialogs& dialogs, std::string_view kind, std::string title, std::string_view text,
                         std::string_view detail)
{
    dialogs.show(dialog_kind(kind), std::move(title), dialog_message(text, detail));
}

}  // namespace tabro::framework
