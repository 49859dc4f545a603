/*
 * Builds the application menu and routes each menu event by its id string to the matching action.
 * Window and system calls go through a MenuActions set, which build_app_menu moves into the
 * registered handler; the one-argument form fills that set with the program's own window
 * functions. Zoom steps change the shared settings under their lock and save them, then apply the
 * factor to the main window. Order entries send a trusted POS page to a route on its own origin.
 */
#include "ui/app_menu.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "bridge/trusted_origin.hpp"
#include "config/builtin.hpp"
#include "config/settings_file.hpp"
#include "state/app_state.hpp"
#include "runtime/runtime.hpp"
#include "ui/external_links.hpp"
#include "ui/main_window.hpp"
#include "ui/settings_window.hpp"

namespace tabro::ui {

namespace {

using framework::EditCommand;
using framework::MenuItem;

// The window is never opened inside a menu handler: a task does it, and the handler returns.
boost::asio::awaitable<void> open_settings_task(framework::App* app, std::function<void(framework::App&)> open)
{
    open(*app);
    co_return;
}

void step_zoom(framework::App& app, framework::Window* main, std::string_view id)
{
    auto state = app.state<state::AppState>();
    if (!state) return;
    double zoom = 0;
    {
        auto settings = state->settings.lock();
        // Example: 1.0 with "zoom_in" gives 1.1; 1.95 gives 2.0, the upper bound.
        zoom = next_zoom(id, settings->zoom);
        settings->zoom = zoom;
        // Saved even when the factor did not change; a failed write keeps the new factor in use.
        (void)config::save_settings(*state->settings_file, *settings);
    }
    // The window is changed only after the settings lock is let go. Without a main window, the new
    // factor is still saved.
    if (main) main->set_zoom(zoom);
}

void toggle_fullscreen(framework::Window& main)
{
    // A state that cannot be read counts as not full screen.
    main.set_fullscreen(!main.is_fullscreen().value_or(false));
}

// Only a trusted POS page is sent to one of its own routes; a local page (the start page or
// its offline notice) is left alone and the window stays where it is.
void open_pos_route(framework::Window* main, framework::App& app, const MenuActions& actions, std::string_view route)
{
    if (!main || !bridge::page_is_trusted(*main)) return;
    // The route is JSON-encoded so that it becomes a quoted JavaScript string literal, and
    // prefixing location.origin keeps the load on the page's current origin.
    main->eval("location.assign(location.origin + " + nlohmann::json(std::string(route)).dump() + ")");
    // Brings the window forward, since it may be hidden or minimized when the entry is chosen from
    // another menu.
    actions.focus_main_window(app);
}

}  // namespace

framework::Menu app_menu()
{
    using framework::Submenu;
    // The item ids here are the strings handle_menu_event compares; renaming one on only one side
    // leaves that entry doing nothing.
    return framework::Menu{{
        Submenu{std::string(config::product_name),
                {MenuItem::text_item("settings", "Settings\u2026"), MenuItem::separator(),
                 MenuItem::text_item("helpline", "Help guide"), MenuItem::text_item("support", "Online support"),
                 MenuItem::separator(), MenuItem::text_item("hide", "Close window"),
                 MenuItem::text_item("quit", "Quit Tabro")}},
        Submenu{"Edit",
                {MenuItem::edit_item(EditCommand::undo), MenuItem::edit_item(EditCommand::redo), MenuItem::separator(),
                 MenuItem::edit_item(EditCommand::cut), MenuItem::edit_item(EditCommand::copy),
                 MenuItem::edit_item(EditCommand::paste), MenuItem::edit_item(EditCommand::select_all)}},
        Submenu{"View",
                {MenuItem::text_item("reload", "Reload"), MenuItem::separator(),
                 MenuItem::text_item("zoom_reset", "Actual size"), MenuItem::text_item("zoom_in", "Zoom in"),
                 MenuItem::text_item("zoom_out", "Zoom out"), MenuItem::separator(),
                 MenuItem::text_item("fullscreen", "Full screen"), MenuItem::text_item("devtools", "Developer tools")}},
        Submenu{"Order",
                {MenuItem::text_item("place_order", "Place order"),
                 MenuItem::text_item("current_order", "Current orders"),
                 MenuItem::text_item("order_history", "Order history")}},
    }};
}

std::optional<std::string> build_app_menu(framework::App& app)
{
    return build_app_menu(app, MenuActions{
                                   .focus_main_window = focus_main_window,
                                   .reload_main_window = reload_main_window,
                                   .open_settings_window = open_settings_window,
                                   .open_external_link = open_external_link,
                               });
}

std::optional<std::string> build_app_menu(framework::App& app, MenuActions actions)
{
    auto menus = app.state<framework::Menus>();
    // A missing menu state is reported as an error text in the same way as a failed install, and
    // no handler is registered.
    if (!menus) return std::string("the application has no menus");
    if (auto error = menus->set_app_menu(app_menu())) return error;
    // The handler owns the moved actions, so the set passed in need not outlive this call.
    menus->on_menu_event([actions = std::move(actions)](framework::App& app, const std::string& id) {
        handle_menu_event(app, actions, id);
    });
    return std::nullopt;
}

double next_zoom(std::string_view id, double zoom)
{
    // Example: 1.95 plus 0.1 is clamped to 2.0, and zoom_out from 0.55 gives 0.5.
    if (id == "zoom_in") return std::min(zoom + zoom_step, zoom_max);
    if (id == "zoom_out") return std::max(zoom - zoom_step, zoom_min);
    // Any other id, "zoom_reset" included, gives 1.0, so callers pass only the three zoom ids.
    return 1.0;
}

void handle_menu_event(framework::App& app, const MenuActions& actions, const std::string& id)
{
    // Looked up once per event; each branch that uses the window checks it first, because it may
    // be absent.
    auto main = app.get_window("main");
    // "show" names no item in app_menu; it comes from another menu that shares this handler.
    if (id == "show") {
        actions.focus_main_window(app);
    } else if (id == "hide") {
        // A close request, decided by the main window's own close rule (hide into the tray or
        // end the program), exactly as for its close button.
        if (main) main->close();
    } else if (id == "quit") {
        app.exit(0);
    } else if (id == "settings") {
        // Without a runtime state the request is dropped with no message.
        if (auto runtime = app.state<runtime::Runtime>())
            runtime::spawn(runtime->executor(), open_settings_task(&app, actions.open_settings_window),
                           "open settings");
    } else if (id == "helpline") {
        (void)actions.open_external_link(app, config::help_url);
    } else if (id == "support") {
        (void)actions.open_external_link(app, config::support_url);
    } else if (id == "reload") {
        actions.reload_main_window(app);
    } else if (id == "zoom_reset" || id == "zoom_in" || id == "zoom_out") {
        // main.get() may be null; step_zoom then saves the factor without applying it.
        step_zoom(app, main.get(), id);
    } else if (id == "fullscreen") {
        if (main) toggle_fullscreen(*main);
    } else if (id == "devtools") {
        if (main) framework::toggle_devtools(*main);
    } else if (id == "place_order") {
        open_pos_route(main.get(), app, actions, place_order_route);
    } else if (id == "current_order") {
        open_pos_route(main.get(), app, actions, current_order_route);
    } else if (id == "order_history") {
        open_pos_route(main.get(), app, actions, order_history_route);
    }
}

}  // namespace tabro::ui
