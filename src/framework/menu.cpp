/*
 * Builds menu items of three kinds, checks a menu before use, and keeps the menu event handlers.
 * check_menu walks submenus in order, then their items, returning the first problem found as text.
 * MenuEventHandlers guards its list with a mutex, but dispatch calls handlers on a snapshot taken
 * under the lock.
 */
#include "framework/menu.hpp"

namespace tabro::framework {

MenuItem MenuItem::text_item(std::string id, std::string text, bool enabled, std::string accelerator)
{
    MenuItem item;
    item.kind = Kind::text;
    item.id = std::move(id);
    item.text = std::move(text);
    item.enabled = enabled;
    item.accelerator = std::move(accelerator);
    return item;
}

MenuItem MenuItem::separator()
{
    MenuItem item;
    item.kind = Kind::separator;
    return item;
}

MenuItem MenuItem::edit_item(EditCommand command)
{
    MenuItem item;
    item.kind = Kind::edit;
    item.edit = command;
    return item;
}

std::optional<std::string> check_items(const std::vector<MenuItem>& items)
{
    for (const auto& item : items) {
        // Only text items need an id and a text; separators and edit items carry neither.
        if (item.kind != MenuItem::Kind::text) continue;
        // A text item "Open" with an empty id gives: a menu item "Open" has no id.
        if (item.id.empty()) return "a menu item \"" + item.text + "\" has no id";
        if (item.text.empty()) return "the menu item \"" + item.id + "\" has no text";
    }
    return std::nullopt;
}

std::optional<std::string> check_menu(const Menu& menu)
{
    // An empty menu is refused before any submenu is checked.
    if (menu.submenus.empty()) return std::string("a menu needs at least one submenu");
    for (const auto& submenu : menu.submenus) {
        if (submenu.title.empty()) return std::string("a submenu has no title");
        if (auto error = check_items(submenu.items)) return error;
    }
    return std::nullopt;
}

void MenuEventHandlers::add(MenuEventHandler handler)
{
    // Empty functions are ignored, so dispatch never calls an empty std::function.
    if (!handler) return;
    std::lock_guard lock(mutex_);
    // Held through shared pointers, so the snapshot in dispatch copies pointers, not the handlers.
    handlers_.push_back(std::make_shared<const MenuEventHandler>(std::move(handler)));
}

void MenuEventHandlers::dispatch(App& app, const std::string& id) const
{
    // A copy, so a handler may register another without deadlock; that one sees later events.
    std::vector<std::shared_ptr<const MenuEventHandler>> handlers;
    {
        std::lock_guard lock(mutex_);
        handlers = handlers_;
    }
    for (const auto& handler : handlers) (*handler)(app, id);
}

}  // namespace tabro::framework
