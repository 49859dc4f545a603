#pragma once
// The framework's menus on GTK: the application menu as a GtkMenuBar on every window, tray
// icons through libayatana-appindicator, and the one dispatch of menu events.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

#include "framework/menu.hpp"

namespace tabro::framework::gtk {

class WebkitApp;
class WebkitWindow;
class IndicatorTray;

class GtkMenus final : public Menus {
public:
    explicit GtkMenus(WebkitApp& app);
    ~GtkMenus() override;

    std::optional<std::string> set_app_menu(Menu menu) override;
    void on_menu_event(MenuEventHandler handler) override;
    TrayResult create_tray(TrayOptions options) override;

    // Main thread: gives the window the current menu bar (none before a menu is installed).
    void attach(WebkitWindow& window);
    // Main thread: one chosen item, handed to every handler.
    void dispatch(const std::string& id);

    // The trays made so far (tests look into their menus).
    std::vector<std::shared_ptr<IndicatorTray>> trays() const { return trays_; }

private:
    WebkitApp& app_;
    MenuEventHandlers handlers_;
    std::optional<Menu> menu_;  // main thread only
    std::vector<std::shared_ptr<IndicatorTray>> trays_;
};

}  // namespace tabro::framework::gtk
