#pragma once
// GTK widgets from a menu description: a window's menu bar and a tray's menu. Text items hand
// their id to `activated`; edit items act on the given page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "framework/menu.hpp"

namespace tabro::framework::gtk {

using ItemActivated = std::function<void(const std::string& id)>;

// Nothing when every accelerator of the menu is one GTK understands, else why not.
std::optional<std::string> check_accelerators(const std::vector<MenuItem>& items);

// A menu bar for one window. Accelerators of text items go into `accels`, which the window
// adds to itself; `view` is the page the edit items act on.
GtkWidget* build_menu_bar(const Menu& menu, WebKitWebView* view, GtkAccelGroup* accels, const ItemActivated& activated);

// A plain menu (no edit items); `text_items` receives each text item by id.
GtkWidget* build_menu(const std::vector<MenuItem>& items, const ItemActivated& activated,
                      std::map<std::string, GtkMenuItem*, std::less<>>& text_items);

}  // namespace tabro::framework::gtk
