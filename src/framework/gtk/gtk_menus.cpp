/*
 * Carries out the framework's menu interface on GTK for one WebkitApp. set_app_menu and
 * create_tray call themselves again on the main thread when called from elsewhere. They then check
 * their input and either store the menu and rebuild every open window's bar through attach, or
 * build an IndicatorTray. Every GTK item, whether in a bar or a tray, reports its chosen id
 * through dispatch, which hands it to all registered handlers. The stored menu is read only on the
 * main thread, so attach can give windows opened later the same bar.
 */
#include "framework/gtk/gtk_menus.hpp"

#include <algorithm>

#include "framework/gtk/app_icon_pixbufs.hpp"
#include "framework/gtk/indicator_tray.hpp"
#include "framework/gtk/menu_widgets.hpp"
#include "framework/gtk/webkit_app.hpp"
#include "framework/gtk/webkit_window.hpp"
#include "runtime/fatal.hpp"

namespace tabro::framework::gtk {

GtkMenus::GtkMenus(WebkitApp& app) : app_(app) {}

GtkMenus::~GtkMenus() = default;

std::optional<std::string> GtkMenus::set_app_menu(Menu menu)
{
    if (!app_.glib_main().is_current()) {
        // The menu travels to the main thread by shared pointer, and the call made there takes the
        // checking path below.
        auto shared = std::make_shared<Menu>(std::move(menu));
        auto result = runtime::call_on_main(app_.glib_main(), [this, shared] { return set_app_menu(std::move(*shared)); });
        // An empty result means call_on_main produced no answer, which is reported as the time-out
        // text. Otherwise the inner optional is the real outcome.
        return result ? *result : std::optional<std::string>("the main thread did not install the menu in time");
    }
    if (auto error = check_menu(menu)) return error;
    for (const auto& submenu : menu.submenus)
        if (auto error = check_accelerators(submenu.items)) return error;
    menu_ = std::move(menu);
    // Each window already open gets a fresh bar built from the new menu. Windows opened later get
    // theirs when attach is called for them.
    for (const auto& label : app_.window_labels())
        if (auto window = std::static_pointer_cast<WebkitWindow>(app_.get_window(label))) attach(*window);
    return std::nullopt;
}

void GtkMenus::on_menu_event(MenuEventHandler handler) { handlers_.add(std::move(handler)); }

TrayResult GtkMenus::create_tray(TrayOptions options)
{
    if (!app_.glib_main().is_current()) {
        auto shared = std::make_shared<TrayOptions>(std::move(options));
        auto result = runtime::call_on_main(app_.glib_main(), [this, shared] { return create_tray(std::move(*shared)); });
        return result ? std::move(*result) : TrayResult(std::string("the main thread did not build the tray in time"));
    }
    if (options.id.empty()) return std::string("a tray icon needs an id");
    if (auto error = check_items(options.items)) return *error;
    bool edits = std::any_of(options.items.begin(), options.items.end(),
                             [](const MenuItem& item) { return item.kind == MenuItem::Kind::edit; });
    // Edit items need a web view to act on, which a tray lacks, so such a menu is refused rather
    // than shown with the items left out.
    if (edits) return std::string("a tray menu has no page for editing commands");

    // A missing image is no reason to go without the tray: it is then created without one.
    std::optional<IconFile> icon;
    if (options.with_app_icon) icon = write_tray_icon(app_.info().identifier);
    // The indicator id joins the application identifier and the tray id: identifier "app" and id
    // "main" give "app-main".
    auto tray = std::make_shared<IndicatorTray>(
        app_.info().identifier + "-" + options.id, options, icon ? icon->folder : std::string(),
        icon ? icon->name : std::string(), [this](const std::string& id) { dispatch(id); }, app_.glib_main());
    // trays_ keeps each tray alive as long as this object, besides the pointer handed to the
    // caller.
    trays_.push_back(tray);
    return std::shared_ptr<Tray>(tray);
}

void GtkMenus::attach(WebkitWindow& window)
{
    if (!menu_) return;
    GtkAccelGroup* accels = gtk_accel_group_new();
    GtkWidget* bar =
        build_menu_bar(*menu_, window.web_view(), accels, [this](const std::string& id) { dispatch(id); });
    window.set_menu_bar(bar, accels);
    // Only this function's reference to the accel group is released; the window was handed the
    // group together with the bar.
    g_object_unref(accels);
}

void GtkMenus::dispatch(const std::string& id)
{
    // A C++ exception must never unwind through GTK; one that escapes a handler on the main
    // thread is fatal, as everywhere else on that thread.
    try {
        handlers_.dispatch(app_, id);
    } catch (...) {
        runtime::die_on_main_thread(std::current_exception(), "menu event handler");
    }
}

}  // namespace tabro::framework::gtk
