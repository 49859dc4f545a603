/*
 * Reads the stored link's connected flag under the link lock, in a task on the print executor, and
 * hands it to the tray hook.
 */
#include "mqtt/tray_report.hpp"

#include "runtime/runtime.hpp"

namespace tabro::mqtt {
namespace {

boost::asio::awaitable<void> report(std::shared_ptr<MqttServices> services)
{
    LinkSlot& slot = services->state.mqtt_link;
    auto held = co_await slot.lock.lock();
    const bool connected = slot.link && *slot.link->connected->lock();
    services->set_tray_order_status(connected);
}

}  // namespace

void report_link_to_tray(const std::shared_ptr<MqttServices>& services)
{
    // Without a tray hook no task is spawned.
    if (!services->set_tray_order_status) return;
    runtime::spawn(services->print.executor, report(services), "tray order status");
}

}  // namespace tabro::mqtt
