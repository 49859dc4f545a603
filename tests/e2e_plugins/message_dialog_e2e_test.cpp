/*
 * End-to-end tests of the GTK message-dialog presenter on a real display. A fixture starts GTK
 * once per suite and owns a main-thread helper plus the dialogs object bound to it. After each
 * test it destroys any message dialogs that are left over. Two helpers inspect the open toplevels:
 * one gathers every message dialog, and the other reads the first label of a dialog's message
 * area. The tests call show from a worker thread and from the main thread, wait until the dialogs
 * are mapped, check their text, title, kind and window flags, then answer or close them and wait
 * until they are gone.
 */
#include "e2e_plugins/desktop_session.hpp"
#include "framework/gtk/gtk_message_dialogs.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <thread>

namespace tabro::framework::gtk {
namespace {

using test::GlibMainThread;
using test::spin_until;

// Freeing the list with g_list_free releases only the list, not the windows, because
// gtk_window_list_toplevels gives no references on them.
std::vector<GtkMessageDialog*> message_dialogs()
{
    std::vector<GtkMessageDialog*> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next)
        if (GTK_IS_MESSAGE_DIALOG(w->data)) found.push_back(GTK_MESSAGE_DIALOG(w->data));
    g_list_free(windows);
    return found;
}

// The text that the dialog's main label displays.
std::string displayed_text(GtkMessageDialog* dialog)
{
    GList* labels = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
    std::string text = labels && GTK_IS_LABEL(labels->data) ? gtk_label_get_text(GTK_LABEL(labels->data)) : "<none>";
    g_list_free(labels);
    return text;
}

class MessageDialogE2E : public ::testing::Test {
protected:
    // Without a display, every test in the suite fails with this message instead of crashing in
    // later GTK calls.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display"; }
    void TearDown() override
    {
        // Leftover dialogs from a failed test would otherwise be counted by the next test.
        for (auto* d : message_dialogs()) gtk_widget_destroy(GTK_WIDGET(d));
        // The predicate never becomes true, so this only spins for 50 ms to let the destruction
        // finish.
        spin_until([] { return false; }, std::chrono::milliseconds(50));
    }
    // Members initialise in declaration order, so main exists before dialogs takes it.
    GlibMainThread main;
    GtkMessageDialogs dialogs{main};
};

TEST_F(MessageDialogE2E, ShownFromAWorkerAsPlainTextAndDestroyedOnAnswer)
{
    // Markup tags, an ampersand and printf conversions: any parsing or formatting would change
    // what is shown.
    const std::string hostile = "<b>x</b> & %s%n";
    std::thread worker([&] { dialogs.show(DialogKind::error, "Printing failed", hostile + "\n\ntimed out"); });
    worker.join();
    // Right after join no dialog exists, so show passed the work on instead of building it on the
    // worker.
    EXPECT_TRUE(message_dialogs().empty()) << "built on the main thread, not on the caller's";

    GtkMessageDialog* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] {
        auto found = message_dialogs();
        dialog = found.empty() ? nullptr : found[0];
        return dialog != nullptr && gtk_widget_get_mapped(GTK_WIDGET(dialog));
    }));
    gchar* text = nullptr;
    gboolean markup = TRUE;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // The string read for "text" is a copy, which is why it is freed with g_free.
    g_object_get(dialog, "text", &text, "use-markup", &markup, "message-type", &type, nullptr);
    EXPECT_STREQ(text, (hostile + "\n\ntimed out").c_str());
    g_free(text);
    EXPECT_FALSE(markup);
    EXPECT_EQ(type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(displayed_text(dialog), hostile + "\n\ntimed out");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Printing failed");
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);

    gpointer alive = dialog;
    // GLib sets alive to null when the dialog is finalised, so the wait below proves that the
    // answer destroyed it.
    g_object_add_weak_pointer(G_OBJECT(dialog), &alive);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    ASSERT_TRUE(spin_until([&] { return alive == nullptr; }));
    EXPECT_TRUE(message_dialogs().empty());
}

TEST_F(MessageDialogE2E, ShowOnTheMainThreadReturnsWhileTheDialogIsOpen)
{
    dialogs.show(DialogKind::warning, "", "first");
    // An empty title and a padded one are both kept exactly as given, as the expected "first|" and
    // "second|  title  " show.
    dialogs.show(DialogKind::information, "  title  ", "second");
    // Both calls came back at once: the loop was never held, and each call has its dialog.
    auto found = message_dialogs();
    ASSERT_EQ(found.size(), 2u);
    ASSERT_TRUE(spin_until([&] {
        for (auto* d : message_dialogs())
            if (!gtk_widget_get_mapped(GTK_WIDGET(d))) return false;
        return true;
    }));
    std::vector<std::pair<std::string, GtkMessageType>> seen;
    for (auto* d : found) {
        gchar* text = nullptr;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        g_object_get(d, "text", &text, "message-type", &type, nullptr);
        seen.emplace_back(std::string(text) + "|" + gtk_window_get_title(GTK_WINDOW(d)), type);
        g_free(text);
    }
    // The order of the toplevel list is not fixed, so the pairs are sorted before comparing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, GtkMessageType>>{{"first|", GTK_MESSAGE_WARNING},
                                                                         {"second|  title  ", GTK_MESSAGE_INFO}}));

    // Closing the window counts as an answer too.
    for (auto* d : found) gtk_window_close(GTK_WINDOW(d));
    ASSERT_TRUE(spin_until([] { return message_dialogs().empty(); }));
}

}  // namespace
}  // namespace tabro::framework::gtk
