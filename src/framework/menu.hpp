#pragma once
// Menus of the application: the menu bar shown on every window, tray icons with a menu, and the
// one place where a chosen item is handed to the program. The GTK backend implements `Menus`
// and registers it in managed state before any plugin runs; tests register a fake.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/text_item.hpp"

namespace tabro::framework {

class App;

// The standard editing commands. Their labels and shortcuts are the platform's own, and they
// act on the page of the window whose menu was used.
enum class EditCommand { undo, redo, cut, copy, paste, select_all };

struct MenuItem {
    enum class Kind { text, separator, edit };

    Kind kind = Kind::text;
    std::string id;           // text: what the menu-event handlers receive
    std::string text;         // text: the label, shown as given (no mnemonics)
    bool enabled = true;      // text: a disabled item never raises an event
    std::string accelerator;  // text: GTK accelerator syntax such as "<Primary>q"; empty: none
    EditCommand edit = EditCommand::undo;  // edit

    static MenuItem text_item(std::string id, std::string text, bool enabled = true, std::string accelerator = {});
    static MenuItem separator();
    static MenuItem edit_item(EditCommand command);
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
};

// A menu bar: its submenus from left to right.
struct Menu {
    std::vector<Submenu> submenus;
};

// Nothing when the description can be built, else why not: a text item without an id or a
// text, a submenu without a title, an empty menu.
std::optional<std::string> check_items(const std::vector<MenuItem>& items);
std::optional<std::string> check_menu(const Menu& menu);

// Main thread, once for each chosen item, with the item's id.
using MenuEventHandler = std::function<void(App&, const std::string& id)>;

// The handlers registered so far, shared by every menu of the application (menu bars and tray
// menus alike): one chosen item reaches each handler exactly once, in registration order.
class MenuEventHandlers {
public:
    void add(MenuEventHandler handler);
    void dispatch(App& app, const std::string& id) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const MenuEventHandler>> handlers_;
};

struct TrayOptions {
    std::string id;               // the program's name for the icon ("main")
    std::string title;            // shown by the tray host as the icon's name or tooltip
    std::vector<MenuItem> items;  // the icon's menu; no edit items
    bool with_app_icon = true;    // the application icon as image; false: no image
};

class Tray {
public:
    virtual ~Tray() = default;
    // The handle of the menu's text item with this id, or null when there is none.
    virtual std::shared_ptr<TextItem> text_item(std::string_view id) = 0;
};

using TrayResult = std::variant<std::shared_ptr<Tray>, std::string>;

class Menus {
public:
    virtual ~Menus() = default;

    // Main thread. Installs `menu` as the menu bar of every window, those open now and those
    // created later; the menu installed before, if any, is released. An error text when the
    // description cannot be built (nothing changes then).
    virtual std::optional<std::string> set_app_menu(Menu menu) = 0;

    // Any thread. From now on every menu event goes to `handler` as well.
    virtual void on_menu_event(MenuEventHandler handler) = 0;

    // Main thread. A tray icon with its menu; the framework keeps it for the whole run. Events
    // of its menu go to the menu-event handlers; the tray registers none of its own.
    virtual TrayResult create_tray(TrayOptions options) = 0;
};

}  // namespace tabro::framework
