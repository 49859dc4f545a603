/*
 * Shows non-modal GTK message dialogs. show runs show_now at once on the main thread, or else
 * posts it there with the title and message moved into the closure. show_now maps the kind to a
 * GTK message type, repairs both texts to valid UTF-8 and connects a response handler that
 * destroys the dialog.
 */
#include "framework/gtk/gtk_message_dialogs.hpp"

#include "framework/gtk/glib_text.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace tabro::framework::gtk {
namespace {

GtkMessageType message_type(DialogKind kind)
{
    switch (kind) {
    case DialogKind::warning: return GTK_MESSAGE_WARNING;
    case DialogKind::error: return GTK_MESSAGE_ERROR;
    case DialogKind::information: break;
    }
    // Information, and any value outside the enum's cases, falls through to GTK_MESSAGE_INFO.
    return GTK_MESSAGE_INFO;
}

void on_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

void show_now(DialogKind kind, const std::string& title, const std::string& message)
{
    // The text goes in as the argument of "%s": never read as a format or as markup.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), message_type(kind), GTK_BUTTONS_OK, "%s",
                                               valid_utf8_text(message).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), valid_utf8_text(title).c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
    gtk_widget_show(dialog);
}

}  // namespace

GtkMessageDialogs::GtkMessageDialogs(runtime::MainThread& main) : main_(main) {}

void GtkMessageDialogs::show(DialogKind kind, std::string title, std::string message)
{
    if (main_.is_current()) {
        show_now(kind, title, message);
        return;
    }
    // The strings are moved into the closure, which must own them after show returns, since the
    // dialog is built later on the main thread.
    main_.post([kind, title = std::move(title), message = std::move(message)] { show_now(kind, title, message); });
}

}  // namespace tabro::framework::gtk
