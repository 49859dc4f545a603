#include "bridge/dispatcher.hpp"

#include <array>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/page_emitter.hpp"
#include "bridge/trusted_origin.hpp"
#include "print/printer_commands.hpp"
#include "mqtt/connect_task.hpp"
#include "mqtt/details.hpp"
#include "print/print_dispatch.hpp"
#include "print/print_job.hpp"
#include "print/print_job_handler.hpp"
#include "print/test_page.hpp"
#include "runtime/log.hpp"
#include "runtime/runtime.hpp"
#include "text/unicode_text.hpp"
#include "url/page_url.hpp"

namespace asio = boost::asio;
using nlohmann::json;

namespace tabro::bridge {
namespace {

// The reply object most channels carry; keys come out sorted.
json success_reply(json data)
{
    json reply = json::object();
    reply["data"] = std::move(data);
    reply["success"] = true;
    return reply;
}

json failure_reply(std::string error)
{
    json reply = json::object();
    reply["error"] = std::move(error);
    reply["success"] = false;
    return reply;
}

// A command answer written in declared order, as a value whose objects sort their keys.
json sorted(const print::CommandResult& result)
{
    if (const auto* value = std::get_if<nlohmann::ordered_json>(&result)) return json(*value);
    return json::array();
}

asio::awaitable<void> print_content(DispatcherServices& services, framework::Page& page, json arg)
{
    json reply;
    auto read = print::read_print_job(std::move(arg));
    if (auto* error = std::get_if<std::string>(&read)) {
        reply = failure_reply("bad print job: " + *error);
    } else {
        print::PrintJob job = std::get<print::PrintJob>(std::move(read));
        print::JobAnswer answer = co_await print::handle_print_job(services.print, std::move(job));
        reply = answer.ok ? success_reply(std::move(answer.text)) : failure_reply(std::move(answer.text));
    }
    emit_reply(page, "printContentResponse", std::move(reply));
}

asio::awaitable<void> printer_list(DispatcherServices& services, framework::Page& page)
{
    print::CommandResult listed = co_await print::tb_list_printers(services.print, json());
    emit_reply(page, "getPrinterListResponse", sorted(listed));
}

asio::awaitable<void> network_scan(DispatcherServices& services, framework::Page& page)
{
    // The scan also leaves the found addresses for the information pages.
    print::CommandResult found = co_await print::tb_scan_network(services.print, json(), services.scan_options);
    emit_reply(page, "getNetworkPrinterResponse", sorted(found));
}

asio::awaitable<void> network_info_pages(DispatcherServices& services, framework::Page& page)
{
    const std::vector<std::string> addresses = *services.state.scanned_ips.lock();
    std::vector<std::string> failures;
    for (const auto& ip : addresses) {
        const std::array<std::string, 2> lines{"Printer IP : " + ip, "Printer PORT : 9100"};
        const std::vector<std::uint8_t> bytes = print::build_test_page(lines);
        const print::PrinterTarget target = print::NetworkPrinter{ip, print::default_network_port};
        print::SendResult outcome = co_await print::print_to_printer(services.print, target, bytes);
        if (!outcome.ok) failures.push_back(std::move(outcome.error));
    }

    json reply;
    if (addresses.empty()) {
        reply = failure_reply("No network printers found yet. Scan first.");
    } else if (failures.empty()) {
        reply = success_reply("Success");
    } else {
        std::string joined;
        for (const auto& failure : failures) joined.append(joined.empty() ? "" : "; ").append(failure);
        reply = failure_reply(std::move(joined));
    }
    emit_to_webview(page, "printPrinterInfoNetworkReply", reply);
    emit_reply(page, "printContentResponse", std::move(reply));
}

// The subscribe channels' topic: the trimmed "topic" text of an object, else empty.
std::string subscribe_topic_of(const json& arg)
{
    if (!arg.is_object()) return {};
    auto topic = arg.find("topic");
    if (topic == arg.end() || !topic->is_string()) return {};
    return std::string(text::trim_white_space(topic->get_ref<const std::string&>()));
}

asio::awaitable<DispatchOutcome> subscribe(DispatcherServices& services, framework::Page& page, const json& arg)
{
    std::string topic = subscribe_topic_of(arg);
    if (topic.empty()) co_return std::string("topic missing");
    std::optional<std::string> failure = co_await mqtt::subscribe_topic(*services.mqtt, std::move(topic));
    json reply;
    if (failure) {
        reply = failure_reply(std::move(*failure));
        reply["data"] = "failed to subscribe";
    } else {
        reply = success_reply("subscribed");
    }
    emit_reply(page, "mqtt-subscribe-reply", std::move(reply));
    co_return std::nullopt;
}

}  // namespace

void show_updates_info(DispatcherServices& services)
{
    if (!services.show_message_dialog) return;
    services.show_message_dialog(
        "info", "Updates", "Tabro " + services.app.info().version + " is installed.",
        "Automatic updates are not set up for this build yet. New versions are installed from the Tabro installer.");
}

asio::awaitable<DispatchOutcome> dispatch_bridge_message(
    DispatcherServices& services, std::shared_ptr<framework::Page> page, std::string channel, json arg)
{
    const std::optional<std::string> address = page ? page->current_url() : std::nullopt;
    if (!address) co_return std::string(caller_address_unreadable);
    const auto url = url::parse_page_url(*address);
    if (!url || !is_trusted_url(*url)) co_return std::string("not allowed");

    if (channel == "machineuid") {
        emit_reply(*page, "machineuid-reply", json(services.state.machine_id));
    } else if (channel == "connect-mqtt") {
        auto read = mqtt::read_details(std::move(arg));
        if (auto* error = std::get_if<std::string>(&read)) co_return "bad MQTT details: " + *error;
        runtime::spawn(services.print.executor,
                       mqtt::connect_mqtt_task(services.mqtt, page, std::get<mqtt::Details>(std::move(read))),
                       "connect-mqtt");
    } else if (channel == "subscribeMqtt" || channel == "mqtt-subscribe") {
        co_return co_await subscribe(services, *page, arg);
    } else if (channel == "printContent") {
        co_await print_content(services, *page, std::move(arg));
    } else if (channel == "close-window") {
        emit_reply(*page, "close-window-reply", success_reply(true));
        services.app.exit(0);
    } else if (channel == "open-devtools") {
        if (auto window = services.app.get_window(page->label()); window && services.toggle_devtools)
            services.toggle_devtools(*window);
        emit_reply(*page, "open-devtools-reply", success_reply(true));
    } else if (channel == "update-system") {
        show_updates_info(services);
        emit_reply(*page, "update-system-reply", success_reply(true));
    } else if (channel == "getPrinterList") {
        co_await printer_list(services, *page);
    } else if (channel == "getNetworkPrinter") {
        co_await network_scan(services, *page);
    } else if (channel == "printPrinterInfoNetwork") {
        co_await network_info_pages(services, *page);
    } else {
        log::get(log::bridge)->debug("bridge: ignored channel {}", log::outside_text(channel));
    }
    co_return std::nullopt;
}

asio::awaitable<void> tb_send(framework::App& app, framework::Invocation call)
{
    std::optional<std::string> channel = call.required<std::string>("channel");
    if (!channel) co_return;
    json arg = call.optional("arg");

    std::shared_ptr<print::PrintServices> print = app_print_services(app);
    DispatcherServices services = app_dispatcher_services(app, *print);
    DispatchOutcome outcome = co_await dispatch_bridge_message(services, call.page(), std::move(*channel), std::move(arg));
    if (outcome)
        call.reject(std::move(*outcome));
    else
        call.resolve(nullptr);
}

}  // namespace tabro::bridge
