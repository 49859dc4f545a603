/*
 * Turns the framework's menu descriptions into GTK widgets. fill walks the items in order, making
 * a text item wired to the activation callback, a separator, or an edit item bound to a web view.
 * build_menu_bar nests one submenu per title under a bar with shortcuts. build_menu makes a flat
 * tray menu without a view or shortcuts and records its text items by id. check_accelerators turns
 * away shortcut strings GTK cannot parse.
 */
#include "framework/gtk/menu_widgets.hpp"

#include <glib.h>

namespace tabro::framework::gtk {

namespace {

struct EditEntry {
    const char* label;    // GTK's own stock label, translated through GTK's catalogue
    const char* command;  // the WebKit editing command
    guint key;            // the shortcut WebKit itself binds in a page
    GdkModifierType modifiers;
};

EditEntry edit_entry(EditCommand command)
{
    switch (command) {
    case EditCommand::undo: return {"_Undo", WEBKIT_EDITING_COMMAND_UNDO, GDK_KEY_z, GDK_CONTROL_MASK};
    case EditCommand::redo:
        return {"_Redo", WEBKIT_EDITING_COMMAND_REDO, GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)};
    case EditCommand::cut: return {"Cu_t", WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, GDK_CONTROL_MASK};
    case EditCommand::copy: return {"_Copy", WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, GDK_CONTROL_MASK};
    case EditCommand::paste: return {"_Paste", WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, GDK_CONTROL_MASK};
    case EditCommand::select_all: return {"Select _All", WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, GDK_CONTROL_MASK};
    }
    // A value outside the enum's cases gets an empty label and command and no key.
    return {"", "", 0, GdkModifierType(0)};
}

// Each text item owns a copy of the callback and its id, so activation needs nothing from the
// caller that built the menu.
struct TextTarget {
    ItemActivated activated;
    std::string id;
};

void on_text_activate(GtkMenuItem*, gpointer data)
{
    auto* target = static_cast<TextTarget*>(data);
    target->activated(target->id);
}

// Attached to the signal connection as its destroy notify, so the target is deleted when the
// handler goes with its widget.
void free_text_target(gpointer data, GClosure*) { delete static_cast<TextTarget*>(data); }

void on_edit_activate(GtkMenuItem*, gpointer data)
{
    auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(data), "tabro-view"));
    auto* command = static_cast<const char*>(g_object_get_data(G_OBJECT(data), "tabro-command"));
    // If either value is missing, the activation does nothing.
    if (view && command) webkit_web_view_execute_editing_command(view, command);
}

GtkWidget* text_widget(const MenuItem& item, GtkAccelGroup* accels, const ItemActivated& activated)
{
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    g_signal_connect_data(widget, "activate", G_CALLBACK(on_text_activate), new TextTarget{activated, item.id},
                          free_text_target, GConnectFlags(0));
    // Tray menus pass no accel group, so their items bind no shortcut even when one is given.
    if (accels && !item.accelerator.empty()) {
        guint key = 0;
        GdkModifierType modifiers{};
        // For example, "<Control>s" parses to GDK_KEY_s with GDK_CONTROL_MASK.
        gtk_accelerator_parse(item.accelerator.c_str(), &key, &modifiers);
        gtk_widget_add_accelerator(widget, "activate", accels, key, modifiers, GTK_ACCEL_VISIBLE);
    }
    return widget;
}

GtkWidget* edit_widget(EditCommand command, WebKitWebView* view)
{
    EditEntry entry = edit_entry(command);
    // The stock label is looked up in GTK's own catalogue under its "Stock label" context, so
    // "_Copy" shows translated where GTK has a translation, with the underscore marking the
    // mnemonic.
    GtkWidget* widget = gtk_menu_item_new_with_mnemonic(g_dpgettext2("gtk30", "Stock label", entry.label));
    // The shortcut is shown, not bound: the page receives the key itself and WebKit carries out
    // the same command, so pages that listen for these keys keep seeing them.
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); label && GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), entry.key, entry.modifiers);
    // The view outlives the menu bar: both are children of the same window.
    g_object_set_data(G_OBJECT(widget), "tabro-view", view);
    // The const_cast is only for g_object_set_data's gpointer parameter; the command string is
    // read back and never written.
    g_object_set_data(G_OBJECT(widget), "tabro-command", const_cast<char*>(entry.command));
    // The widget itself is the user data, so on_edit_activate reads both values back from it.
    g_signal_connect(widget, "activate", G_CALLBACK(on_edit_activate), widget);
    return widget;
}

void fill(GtkMenuShell* shell, const std::vector<MenuItem>& items, WebKitWebView* view, GtkAccelGroup* accels,
          const ItemActivated& activated, std::map<std::string, GtkMenuItem*, std::less<>>* text_items)
{
    for (const auto& item : items) {
        GtkWidget* widget = nullptr;
        switch (item.kind) {
        case MenuItem::Kind::text:
            widget = text_widget(item, accels, activated);
            // The widget is recorded under the item's id, and a repeated id overwrites the earlier
            // entry. The pointer is borrowed, since the menu owns the widget.
            if (text_items) (*text_items)[item.id] = GTK_MENU_ITEM(widget);
            break;
        case MenuItem::Kind::separator: widget = gtk_separator_menu_item_new(); break;
        case MenuItem::Kind::edit:
            // Without a view, as in tray menus, edit items are skipped rather than appended.
            if (!view) continue;
            widget = edit_widget(item.edit, view);
            break;
        }
        gtk_menu_shell_append(shell, widget);
    }
}

}  // namespace

std::optional<std::string> check_accelerators(const std::vector<MenuItem>& items)
{
    for (const auto& item : items) {
        if (item.kind != MenuItem::Kind::text || item.accelerator.empty()) continue;
        guint key = 0;
        GdkModifierType modifiers{};
        gtk_accelerator_parse(item.accelerator.c_str(), &key, &modifiers);
        // An unparsable string leaves both key and modifiers at 0, so it is reported with the
        // item's id and text.
        if (key == 0 && modifiers == 0) return "the menu item \"" + item.id + "\" has an unknown shortcut \"" + item.accelerator + "\"";
    }
    return std::nullopt;
}

GtkWidget* build_menu_bar(const Menu& menu, WebKitWebView* view, GtkAccelGroup* accels, const ItemActivated& activated)
{
    GtkWidget* bar = gtk_menu_bar_new();
    for (const auto& submenu : menu.submenus) {
        GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
        GtkWidget* items = gtk_menu_new();
        // Each submenu is given the same accel group that the text items' shortcuts are added to.
        gtk_menu_set_accel_group(GTK_MENU(items), accels);
        fill(GTK_MENU_SHELL(items), submenu.items, view, accels, activated, nullptr);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    // GTK 3 widgets start hidden, so the whole bar and its menus are shown at once here.
    gtk_widget_show_all(bar);
    return bar;
}

GtkWidget* build_menu(const std::vector<MenuItem>& items, const ItemActivated& activated,
                      std::map<std::string, GtkMenuItem*, std::less<>>& text_items)
{
    GtkWidget* menu = gtk_menu_new();
    // No view and no accel group: edit items are dropped and shortcuts are not bound, while text
    // items are recorded for text_item.
    fill(GTK_MENU_SHELL(menu), items, nullptr, nullptr, activated, &text_items);
    gtk_widget_show_all(menu);
    return menu;
}

}  // namespace tabro::framework::gtk
