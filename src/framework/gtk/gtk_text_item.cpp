#include "framework/gtk/gtk_text_item.hpp"

namespace tabro::framework::gtk {

GtkTextItem::GtkTextItem(GtkMenuItem* item, GlibMainThread& main)
    : item_(GTK_MENU_ITEM(g_object_ref(item))), main_(main)
{
}

GtkTextItem::~GtkTextItem()
{
    if (main_.is_current()) {
        g_object_unref(item_);
        return;
    }
    // GTK objects are released on the main thread; after the loop has ended the process is
    // going away and the reference goes with it.
    GtkMenuItem* item = item_;
    main_.post([item] { g_object_unref(item); });
}

void GtkTextItem::set_text(std::string text)
{
    if (main_.is_current()) {
        gtk_menu_item_set_label(item_, text.c_str());
        return;
    }
    GtkMenuItem* item = GTK_MENU_ITEM(g_object_ref(item_));
    main_.post([item, text = std::move(text)] {
        gtk_menu_item_set_label(item, text.c_str());
        g_object_unref(item);
    });
}

}  // namespace tabro::framework::gtk
