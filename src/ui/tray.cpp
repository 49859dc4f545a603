/*
 * Creates the tray icon and its menu, and keeps the menu's status line in step with the order
 * link. build_tray stores the status item's handle in AppState, behind its lock.
 * set_tray_order_status and queue_tray_order_status copy that handle and change the text only on
 * the main thread: the first waits for the change, the second posts it. Neither does anything
 * while the handle is empty.
 */
#include "ui/tray.hpp"

#include <exception>

#include "config/builtin.hpp"
#include "state/app_state.hpp"
#include "mqtt/mqtt_link.hpp"
#include "runtime/main_thread.hpp"

namespace tabro::ui {

framework::TrayOptions tray_options()
{
    using framework::MenuItem;
    return framework::TrayOptions{
        .id = "main",
        .title = std::string(config::product_name),
        .items = {MenuItem::text_item("status", std::string(orders_connecting), false),
                  MenuItem::text_item("show", "Open Tabro"), MenuItem::separator(),
                  MenuItem::text_item("settings", "Settings\u2026"), MenuItem::text_item("quit", "Quit Tabro")},
        .with_app_icon = true,
    };
}

std::optional<std::string> build_tray(framework::App& app)
{
    auto state = app.state<state::AppState>();
    if (!state) return std::string("the application state is not registered");
    auto menus = app.state<framework::Menus>();
    if (!menus) return std::string("the application has no menus");
    auto result = menus->create_tray(tray_options());
    if (auto* error = std::get_if<std::string>(&result)) return *error;
    auto status = std::get<std::shared_ptr<framework::Tray>>(result)->text_item("status");
    if (!status) return std::string("the tray menu has no status line");
    *state->tray_status_item.lock() = std::move(status);
    return std::nullopt;
}

namespace {

std::string status_text(bool connected) { return std::string(connected ? orders_connected : orders_not_connected); }

}  // namespace

void set_tray_order_status(framework::App& app)
{
    auto state = app.state<state::AppState>();
    if (!state) return;
    const bool connected = mqtt::mqtt_status_snapshot(state->mqtt_link).connected;
    // The handle is copied under the lock, and the lock ends with this statement, so the wait on
    // the main thread below does not hold it.
    std::shared_ptr<framework::TextItem> item = *state->tray_status_item.lock();
    if (!item) return;
    try {
        (void)runtime::call_on_main(app.main_thread(), [item, text = status_text(connected)]() mutable {
            item->set_text(std::move(text));
            return true;
        });
    } catch (const std::exception&) {
        // A failed change leaves the previous text.
    }
}

void queue_tray_order_status(framework::App& app, bool connected)
{
    auto state = app.state<state::AppState>();
    if (!state) return;
    std::shared_ptr<framework::TextItem> item = *state->tray_status_item.lock();
    if (!item) return;
    // Each posted task carries its own text, so queued changes land in order and the last one
    // queued stays.
    app.main_thread().post([item, text = status_text(connected)]() mutable {
        try {
            item->set_text(std::move(text));
        } catch (const std::exception&) {
            // A failed change leaves the previous text.
        }
    });
}

}  // namespace tabro::ui
