#include "mqtt/event_loop.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "mqtt/routing.hpp"
#include "mqtt/tray_report.hpp"
#include "runtime/fatal.hpp"
#include "runtime/log.hpp"

namespace tabro::mqtt {
namespace {

using SteadyClock = std::chrono::steady_clock;

inline constexpr const char* login_refused = "Order connection login was refused";

// Sets the flag; true when it changed.
bool set_connected(runtime::Locked<bool>& connected, bool value)
{
    auto flag = connected.lock();
    return std::exchange(*flag, value) != value;
}

void on_connected(const std::shared_ptr<MqttServices>& shared, Session& session, const std::string& broker_host,
                  runtime::Locked<bool>& connected, TopicSet& topics, FirstResultSender& first_result)
{
    MqttServices& services = *shared;
    set_connected(connected, true);
    log::get(log::mqtt)->info("mqtt: connected to {}", log::outside_text(broker_host));
    if (services.add_breadcrumb) services.add_breadcrumb("mqtt", "connected");

    std::vector<std::string> list;
    {
        auto set = topics.lock();
        list.assign(set->begin(), set->end());
    }
    // Straight on this thread, not through the request queue that only this thread drains:
    // a set larger than the queue would otherwise never get through. A refused topic is
    // dropped on its own.
    for (const auto& topic : list) session.subscribe(topic);

    first_result.send({.ok = true});
    report_link_to_tray(shared);
}

void on_login_refused(MqttServices& services, FirstResultSender& first_result)
{
    log::get(log::mqtt)->warn("mqtt: login refused, waiting for new details");
    if (services.record_telemetry_event) services.record_telemetry_event("mqtt-login-refused", login_refused, std::nullopt);
    first_result.send({.ok = false, .error = login_refused});

    auto reloaded_at = services.state.login_reload_at.lock();
    const auto now = SteadyClock::now();
    if (!*reloaded_at || now - **reloaded_at >= services.timings.login_reload_guard) {
        *reloaded_at = now;
        if (services.reload_main_window) services.reload_main_window();
    }
}

}  // namespace

void mqtt_event_loop(const std::shared_ptr<MqttServices>& shared, Session& session, const std::string& broker_host,
                     runtime::Locked<bool>& connected, TopicSet& topics, FirstResultSender& first_result)
{
    MqttServices& services = *shared;
    // From the start: the link this loop replaced may have left the tray saying "connected".
    report_link_to_tray(shared);
    auto retry_delay = services.timings.first_retry;
    // The first failure of the current outage; unset while connected.
    bool down = false;
    SteadyClock::time_point down_since{};

    while (std::optional<SessionEvent> event = session.poll()) {
        switch (event->kind) {
        case SessionEvent::Kind::connected:
            retry_delay = services.timings.first_retry;
            down = false;
            on_connected(shared, session, broker_host, connected, topics, first_result);
            break;
        case SessionEvent::Kind::message:
            route_order_message(services, event->topic, event->payload, event->retained);
            break;
        case SessionEvent::Kind::oversized:
            log::get(log::mqtt)->warn("mqtt: message on {} of {} bytes is over the size limit and was dropped",
                                      log::outside_text(event->topic), event->size);
            break;
        case SessionEvent::Kind::error: {
            if (set_connected(connected, false)) report_link_to_tray(shared);
            if (event->refused_code == 4 || event->refused_code == 5) {
                on_login_refused(services, first_result);
                return;
            }
            log::get(log::mqtt)->info("mqtt: {}; retrying in {}s", log::outside_text(event->error),
                                      std::chrono::duration<double>(retry_delay).count());
            const auto now = SteadyClock::now();
            if (!down) down_since = now;
            down = true;
            if (now - down_since > services.timings.down_alarm && services.record_telemetry_event)
                services.record_telemetry_event(
                    "mqtt-down-10min", "Order connection down for over 10 minutes: " + event->error, std::nullopt);
            if (!session.sleep(retry_delay)) return;
            retry_delay = std::min(retry_delay * 2, services.timings.longest_retry);
            break;
        }
        }
    }
}

std::shared_ptr<LoopTask> start_event_loop(LoopStart start)
{
    auto task = std::make_shared<LoopTask>();
    std::thread([start = std::move(start), task]() mutable {
        const auto guarded = [](auto&& step) {
            try {
                step();
            } catch (...) {
                runtime::report_fatal(std::current_exception(), "mqtt event loop");
            }
        };
        guarded([&] {
            Session session(std::move(start.options), start.client);
            mqtt_event_loop(start.services, session, start.broker_host, *start.connected, *start.topics,
                            start.first_result);
        });
        start.client->close();
        // A loop that has ended carries nothing, however it ended: its link is not connected,
        // and the tray follows whichever link is stored now.
        guarded([&] {
            set_connected(*start.connected, false);
            report_link_to_tray(start.services);
        });
        // Drops an unsent first result before the loop counts as ended.
        { FirstResultSender unsent = std::move(start.first_result); }
        task->mark_finished();
    }).detach();
    return task;
}

}  // namespace tabro::mqtt
