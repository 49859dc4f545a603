/*
 * Parses each incoming order message and hands it to the matching routes. The topic substring
 * checks are independent, so a single topic can take the print, new-order and machine-notification
 * routes at once. Every parsed message updates last_message_at and is sent to the page on
 * "subscribe-mqtt-message". The one exception is a restart instruction, which returns before that.
 */
#include "mqtt/routing.hpp"

#include <string_view>
#include <utility>
#include <variant>

#include "bridge/trusted_origin.hpp"
#include "print/print_job_handler.hpp"
#include "runtime/log.hpp"
#include "runtime/runtime.hpp"
#include "text/outside_json.hpp"
#include "url/page_url.hpp"

namespace tabro::mqtt {
namespace {

using nlohmann::json;

std::string text_field(const json& message, std::string_view key)
{
    // Empty when the message is not an object, lacks the key or holds a non-string.
    if (!message.is_object()) return {};
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double number_field(const json& message, std::string_view key, double fallback)
{
    if (!message.is_object()) return fallback;
    auto it = message.find(key);
    return it != message.end() && it->is_number() ? it->get<double>() : fallback;
}

// The JSON boolean `value`, exactly.
bool flag_is(const json& message, std::string_view key, bool value)
{
    if (!message.is_object()) return false;
    auto it = message.find(key);
    // Only a real JSON boolean counts; the string "true" does not.
    return it != message.end() && it->is_boolean() && it->get<bool>() == value;
}

json success_event(json data)
{
    json event = json::object();
    event["data"] = std::move(data);
    event["success"] = true;
    return event;
}

void emit(MqttServices& services, const std::string& channel, const json& payload)
{
    if (services.emit_to_main) services.emit_to_main(channel, payload);
}

// A form-encoded name: "+" is a blank, "%XY" a byte; a stray "%" stays.
std::string decode_form_name(std::string_view name)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '+') {
            out += ' ';
        } else if (name[i] == '%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
            out += static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

bool has_ui_pair(std::string_view query)
{
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view piece = query.substr(0, end);
        // Only the name before '=' is compared, and a piece without '=' is all name, so "a=1&ui"
        // counts as having the pair.
        if (!piece.empty() && decode_form_name(piece.substr(0, piece.find('='))) == "ui") return true;
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return false;
}

void print_route(MqttServices& services, const std::string& topic, const json& message)
{
    auto read = print::read_print_job(message);
    // A job that does not read is logged and dropped; nothing is sent back over the link.
    if (auto* error = std::get_if<std::string>(&read)) {
        log::get(log::mqtt)->warn("mqtt: bad print job on {}: {}", log::outside_text(topic), log::outside_text(*error));
        return;
    }
    // Printed on the thread that sends to network printers, as the page's receipts are.
    runtime::spawn(services.print.one_thread,
                   run_mqtt_print_job(services.print, std::get<print::PrintJob>(std::move(read))), "mqtt print job");
}

void new_order_route(MqttServices& services, const json& message, const json& event)
{
    // The page gets every order message, even when it lacks the headings the notification needs.
    emit(services, "mqtt-message", event);
    const std::string heading = text_field(message, "heading");
    const std::string subheading = text_field(message, "subheading");
    if (heading.empty() || subheading.empty()) return;

    {
        // The counter's lock is held only inside this block, released before the notification
        // hooks run.
        auto today = companion::roll_daily_counters(services.state.companion.today, services.clock);
        ++today->orders;
    }
    if (services.show_notification) services.show_notification(heading, subheading);
    const bool popups = services.state.settings.lock()->order_popups;
    auto url = message.find("url");
    // The popup needs a string "url", the order_popups setting and the hook.
    if (url != message.end() && url->is_string() && popups && services.open_order_popup)
        services.open_order_popup(heading, order_popup_url(url->get<std::string>()), 450, 450, true);
}

void machine_notification_route(MqttServices& services, const json& message, const json& event)
{
    emit(services, "mqtt-message", event);
    const std::string title = text_field(message, "title");
    const std::string type = text_field(message, "type");
    if (title.empty() || type.empty()) return;

    if (type == "popup") {
        if (services.open_order_popup)
            services.open_order_popup(title, message_url(message), number_field(message, "width", 450),
                                      number_field(message, "height", 450), !flag_is(message, "alwaysOnTop", false));
    } else if (type == "popupall") {
        // value() is reached only for an object message, since a non-object gives an empty title
        // and returns above. A non-object "options" makes number_field fall back to 800 by 600.
        const json options = message.value("options", json::object());
        if (services.open_order_popup)
            services.open_order_popup(title, message_url(message), number_field(options, "width", 800),
                                      number_field(options, "height", 600), true);
    } else if (type == "message") {
        if (services.show_message_dialog)
            services.show_message_dialog(text_field(message, "messageType"), title, text_field(message, "message"),
                                         text_field(message, "subtitle"));
    } else if (type == "notification") {
        if (services.show_notification) services.show_notification(title, text_field(message, "message"));
    } else {
        log::get(log::mqtt)->debug("mqtt: unknown machine notification type {}", log::outside_text(type));
    }
}

}  // namespace

std::string message_url(const json& message) { return text_field(message, "url"); }

std::string order_popup_url(const std::string& text)
{
    auto url = url::parse_page_url(text);
    // Any URL that does not parse, is not trusted or has another path is returned unchanged.
    if (!url || !bridge::is_trusted_url(*url) || url->encoded_path() != "/api/order/notification") return text;
    const std::string_view query = url->has_query() ? std::string_view(url->encoded_query()) : std::string_view();
    if (has_ui_pair(query)) return text;
    // A query of "a=1" becomes "a=1&ui=2", and no query becomes "ui=2". A query that already names
    // ui keeps its own value.
    url->set_encoded_query(query.empty() ? std::string("ui=2") : std::string(query) + "&ui=2");
    return std::string(url->buffer());
}

boost::asio::awaitable<void> run_mqtt_print_job(print::PrintServices& print, print::PrintJob job)
{
    (void)co_await print::handle_print_job(print, std::move(job));
}

void route_order_message(MqttServices& services, const std::string& topic, const std::string& payload, bool retained)
{
    // Refused while parsed when nested too deep: the envelope below copies it.
    json message = text::parse_outside_json(payload, text::max_order_json_depth);
    // A message that is not JSON leaves last_message_at untouched and reaches no route.
    if (message.is_discarded()) {
        log::get(log::mqtt)->debug("mqtt: non-JSON message on {}", log::outside_text(topic));
        return;
    }
    json envelope = json::object();
    envelope["data"] = message;
    envelope["success"] = true;
    envelope["topic"] = topic;
    // The page receives {"data": {"data": message, "success": true, "topic": topic}, "success":
    // true}.
    const json event = success_event(std::move(envelope));

    *services.state.last_message_at.lock() = services.clock();

    if (topic.find("print") != std::string::npos) print_route(services, topic, message);
    if (topic.find("customer-order-placed") != std::string::npos) new_order_route(services, message, event);
    if (topic.find("client-machine-notification") != std::string::npos)
        machine_notification_route(services, message, event);
    // A kept instruction comes again with every new subscription: acting on it would reload
    // or restart the program over and over.
    if (topic == "systemnotification" && !retained) {
        if (flag_is(message, "hardReload", true)) {
            if (services.reload_main_window) services.reload_main_window();
        } else if (flag_is(message, "restartApplication", true)) {
            if (services.restart) services.restart();
            // A restart skips the emit below, while a hard reload still sends the event to the
            // page.
            return;
        }
    }
    emit(services, "subscribe-mqtt-message", event);
}

}  // namespace tabro::mqtt
