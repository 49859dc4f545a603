/*
 * Wraps an AppIndicator and the GtkMenu it shows. The constructor builds the menu from the tray's
 * items, recording each text item by id, and keeps its own reference to the menu. It points the
 * indicator at an icon folder only when one was given. text_item later wraps a recorded item in a
 * GtkTextItem.
 */
#include "framework/gtk/indicator_tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include "framework/gtk/glib_main_thread.hpp"
#include "framework/gtk/gtk_text_item.hpp"

namespace tabro::framework::gtk {

IndicatorTray::IndicatorTray(const std::string& indicator_id, const TrayOptions& options,
                             const std::string& icon_folder, const std::string& icon_name,
                             const ItemActivated& activated, GlibMainThread& main)
    : main_(main)
{
    // g_object_ref_sink takes over the new menu's floating reference, so the destructor's unref is
    // what releases it.
    menu_ = GTK_MENU(g_object_ref_sink(build_menu(options.items, activated, text_items_)));
    indicator_ = app_indicator_new(indicator_id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!icon_folder.empty()) app_indicator_set_icon_theme_path(indicator_, icon_folder.c_str());
    app_indicator_set_title(indicator_, options.title.c_str());
    app_indicator_set_menu(indicator_, menu_);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

IndicatorTray::~IndicatorTray()
{
    if (indicator_) g_object_unref(indicator_);
    if (menu_) g_object_unref(menu_);
}

std::shared_ptr<TextItem> IndicatorTray::text_item(std::string_view id)
{
    auto it = text_items_.find(id);
    if (it == text_items_.end()) return nullptr;
    // An unknown id, or the id of an item that is not text, yields null. Each call otherwise makes
    // a new handle that holds its own reference to the item.
    return std::make_shared<GtkTextItem>(it->second, main_);
}

}  // namespace tabro::framework::gtk
