#pragma once
// Message dialogs: the dialog plugin's interface and the program's one way of putting up a
// dialog (kind chosen from a text, the detail joined under the text).

#include <string>
#include <string_view>

namespace tabro::framework {

enum class DialogKind { information, warning, error };

// "warning" and "error", compared exactly, select those kinds; any other text is information.
DialogKind dialog_kind(std::string_view kind);

// The text alone when the detail is blank; else the text, an empty line and the detail
// without white space at its ends. The text is never altered.
std::string dialog_message(std::string_view text, std::string_view detail);

class MessageDialogs {
public:
    virtual ~MessageDialogs() = default;
    // Shows a dialog with a single OK button, owned by no window, as plain text. Callable from
    // any thread; returns without waiting for the dialog or the user. When the event loop has
    // ended the dialog is silently not shown.
    virtual void show(DialogKind kind, std::string title, std::string message) = 0;
};

// Kind from text, then the composed message, handed to the plugin. Reports nothing.
void show_message_dialog(MessageDialogs& dialogs, std::string_view kind, std::string title, std::string_view text,
                         std::string_view detail);

}  // namespace tabro::framework
