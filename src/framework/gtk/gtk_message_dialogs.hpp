#pragma once
// Message dialogs as GtkMessageDialog: non-modal, no owner window, one OK button, plain text.

#include "framework/message_dialog.hpp"
#include "runtime/main_thread.hpp"

namespace tabro::framework::gtk {

class GtkMessageDialogs final : public MessageDialogs {
public:
    // `main` must outlive the plugin.
    explicit GtkMessageDialogs(runtime::MainThread& main);

    // Builds the dialog at once on the main thread, else posts it there. The dialog destroys
    // itself on any answer.
    void show(DialogKind kind, std::string title, std::string message) override;

private:
    runtime::MainThread& main_;
};

}  // namespace tabro::framework::gtk
