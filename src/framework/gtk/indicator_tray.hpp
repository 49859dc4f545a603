#pragma once
// A tray icon on libayatana-appindicator (StatusNotifierItem). Without a tray host on the
// session bus it only logs GLib warnings and shows nothing; the program runs on. The
// indicator reports no clicks of its own: every action goes through its menu.

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "framework/gtk/menu_widgets.hpp"
#include "framework/menu.hpp"

typedef struct _AppIndicator AppIndicator;

namespace tabro::framework::gtk {

class GlibMainThread;

class IndicatorTray final : public Tray {
public:
    // Main thread. `icon_folder`/`icon_name` empty: no image.
    IndicatorTray(const std::string& indicator_id, const TrayOptions& options, const std::string& icon_folder,
                  const std::string& icon_name, const ItemActivated& activated, GlibMainThread& main);
    ~IndicatorTray() override;
    IndicatorTray(const IndicatorTray&) = delete;
    IndicatorTray& operator=(const IndicatorTray&) = delete;

    std::shared_ptr<TextItem> text_item(std::string_view id) override;

    GtkMenu* menu() const { return menu_; }

private:
    AppIndicator* indicator_ = nullptr;
    GtkMenu* menu_ = nullptr;
    std::map<std::string, GtkMenuItem*, std::less<>> text_items_;
    GlibMainThread& main_;
};

}  // namespace tabro::framework::gtk
