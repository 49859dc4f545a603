/*
 * Builds the companion status JSON for a trusted calling page. tb_status gathers the status
 * services from the registered print services and hands the page to build_companion_status. That
 * function rejects untrusted callers and lists system printers on the blocking pool. It then reads
 * the link state, printer records, day counters, settings and device name, each under its own
 * lock, into one object. Records are matched to listed printers by result key; unmatched records
 * follow, sorted by label.
 */
#include "companion/status.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <map>
#include <set>

#include "bridge/dispatcher_services.hpp"
#include "bridge/trusted_origin.hpp"
#include "platform/host_name.hpp"
#include "print/printer_target.hpp"
#include "runtime/runtime.hpp"
#include "text/unicode_text.hpp"

namespace asio = boost::asio;
using nlohmann::json;

namespace tabro::companion {
namespace {

struct Feature {
    const char* id;
    const char* label;
    const char* description;
    // A pointer to a bool member of the settings, read for each feature with .* on a settings
    // copy.
    bool config::Settings::*flag;
};

// In the order the page lists them.
constexpr Feature features[] = {
    {"autostart", "Start with the computer",
     "Tabro opens in the tray when the computer starts, so orders print before anyone opens it.",
     &config::Settings::autostart},
    {"keep-in-tray", "Keep printing when the window is closed", "Closing the window keeps Tabro running in the tray.",
     &config::Settings::keep_in_tray},
    {"order-popups", "Order window for new online orders",
     "A small window opens on top when a customer places an order.", &config::Settings::order_popups},
};

bool usable_name(const std::string& text)
{
    return text::is_valid_utf8(text) && !text::trim_white_space(text).empty();
}

json connection_object(mqtt::LinkSlot& slot, json last_message_at)
{
    const char* state = "connecting";
    // A connected link wins. Otherwise, a lock that can be taken at once tells whether a link
    // exists: with one it is reconnecting, without one it is stopped.
    if (mqtt::mqtt_status_snapshot(slot).connected) {
        state = "connected";
    } else if (auto held = slot.lock.try_lock()) {
        // A busy lock means a connect or subscribe is under way: still "connecting".
        state = slot.link ? "connecting" : "stopped";
    }
    // Each state chosen above has an entry, so at() does not throw.
    static const std::map<std::string, std::string> details{
        {"connected", "Receiving orders and print jobs"},
        {"connecting", "Reconnecting to the order server"},
        {"stopped", "Starts when you sign in to the POS"},
    };
    json connection = json::object();
    connection["detail"] = details.at(state);
    connection["lastMessageAt"] = std::move(last_message_at);
    connection["state"] = state;
    return connection;
}

json printer_items(state::AppState& state, const std::vector<print::SystemPrinter>& listed)
{
    json items = json::array();
    // The printers lock is held to the end of the function, so the record pointers taken below
    // stay valid while the entries are built.
    auto records = state.companion.printers.lock();
    std::set<std::string> matched;
    for (const auto& printer : listed) {
        // A record filed under the same result key is matched and remembered, which keeps it out
        // of the second list.
        const std::string key = print::result_key(print::SystemPrinterName{printer.name});
        auto it = records->find(key);
        const print::PrinterResult* record = it == records->end() ? nullptr : &it->second;
        if (record) matched.insert(key);
        items.push_back(describe_printers(printer.name, "system", printer.is_default, record));
    }
    std::vector<const print::PrinterResult*> others;
    for (const auto& [key, record] : *records)
        if (!matched.contains(key)) others.push_back(&record);
    // stable_sort keeps the map's key order among records with equal labels.
    std::stable_sort(others.begin(), others.end(),
                     [](const auto* a, const auto* b) { return a->label < b->label; });
    // Records with no listed printer are never marked default and keep their recorded kind.
    for (const auto* record : others) items.push_back(describe_printers(record->label, record->kind, false, record));
    return items;
}

}  // namespace

json describe_printers(std::string name, std::string kind, bool is_default, const print::PrinterResult* record)
{
    json item = json::object();
    // An empty error text is written as null, as is a missing record.
    item["detail"] = record && !record->error.empty() ? json(record->error) : json();
    item["isDefault"] = is_default;
    item["kind"] = std::move(kind);
    item["lastAt"] = record ? json(rfc3339_local(record->at)) : json();
    item["lastResult"] = record ? json(record->ok ? "ok" : "failed") : json();
    item["name"] = std::move(name);
    return item;
}

std::optional<std::string> device_name(const std::function<std::optional<std::string>()>& host_name)
{
    // A blank or non-UTF-8 COMPUTERNAME falls through to the host name hook, which may itself be
    // empty.
    if (const char* set = std::getenv("COMPUTERNAME")) {
        std::string name(set);
        if (usable_name(name)) return name;
    }
    if (host_name) {
        if (auto name = host_name(); name && usable_name(*name)) return name;
    }
    return std::nullopt;
}

std::string rfc3339_local(std::chrono::system_clock::time_point at)
{
    using namespace std::chrono;
    // floor rounds toward the earlier second, so a time before the epoch still gets a non-negative
    // fraction.
    const auto whole = floor<seconds>(at);
    const auto nanos = duration_cast<nanoseconds>(at - whole).count();
    const std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(whole));
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out(text, n);
    if (nanos != 0) {
        char fraction[32];
        // Picks the shortest of three widths that loses no digits: 120,000,000 ns gives ".120",
        // 120,500,000 ns gives ".120500", and 1 ns gives ".000000001".
        if (nanos % 1'000'000 == 0)
            std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(nanos / 1'000'000));
        else if (nanos % 1'000 == 0)
            std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(nanos / 1'000));
        else
            std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(nanos));
        out += fraction;
    }
    // tm_gmtoff is the offset east of UTC in seconds; -16200 s is -270 minutes, which prints
    // "-04:30".
    const long offset_minutes = local.tm_gmtoff / 60;
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char offset[32];
    std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return out + offset;
}

asio::awaitable<StatusResult> build_companion_status(StatusServices& services, const framework::Page& caller)
{
    if (auto refused = bridge::ensure_trusted_caller(caller)) co_return std::move(*refused);

    std::vector<print::SystemPrinter> listed;
    if (services.list_system_printers) {
        try {
            // run_blocking runs the listing on the blocking pool; any exception it rethrows leaves
            // the list empty.
            listed = co_await runtime::run_blocking(services.blocking, services.list_system_printers);
        } catch (const std::exception&) {
            listed.clear();  // a failed listing shows no system printers
        }
    }

    state::AppState& state = services.state;
    json last_message_at;
    if (auto at = *state.last_message_at.lock()) last_message_at = rfc3339_local(*at);
    json connection = connection_object(state.mqtt_link, std::move(last_message_at));

    json printers = printer_items(state, listed);

    json today = json::object();
    {
        // The counters stay locked only inside this block. The day rolls over here when the
        // clock's local day has changed, which is the one write this function makes to the shared
        // state.
        auto counters = roll_daily_counters(state.companion.today, services.clock);
        today["failed"] = counters->failed;
        today["orders"] = counters->orders;
        today["printed"] = counters->printed;
    }

    // The settings are copied, so their lock is released before the loop.
    const config::Settings settings = *state.settings.lock();

    json feature_list = json::array();
    for (const auto& feature : features) {
        json item = json::object();
        // Every feature carries "Turn on", whatever its state.
        item["actionLabel"] = "Turn on";
        item["description"] = feature.description;
        item["id"] = feature.id;
        item["label"] = feature.label;
        item["state"] = settings.*feature.flag ? "on" : "off";
        feature_list.push_back(std::move(item));
    }

    json app = json::object();
    auto device = device_name(services.host_name);
    app["device"] = device ? json(*device) : json();
    app["platform"] = "desktop";
    app["version"] = services.version;

    json status = json::object();
    status["app"] = std::move(app);
    status["connection"] = std::move(connection);
    status["features"] = std::move(feature_list);
    status["printers"] = std::move(printers);
    status["today"] = std::move(today);
    co_return status;
}

asio::awaitable<void> tb_status(framework::App& app, framework::Invocation call)
{
    // Throws std::logic_error when the print services are not registered yet, and the call is then
    // neither resolved nor rejected here.
    std::shared_ptr<print::PrintServices> print = bridge::app_print_services(app);
    StatusServices services{
        .state = print->state,
        .blocking = print->blocking,
        .version = app.info().version,
        .list_system_printers = [spooler = &print->spooler] { return print::list_system_printers(*spooler); },
        .clock = print->clock,
        .host_name = platform::host_name,
    };
    const std::shared_ptr<framework::Page>& page = call.page();
    // A call without a page is refused with the same text as an untrusted one.
    if (!page) {
        call.reject("not allowed");
        co_return;
    }
    StatusResult result = co_await build_companion_status(services, *page);
    // The variant holds either the rejection text or the status object.
    if (auto* refused = std::get_if<std::string>(&result))
        call.reject(std::move(*refused));
    else
        call.resolve(std::get<json>(std::move(result)));
}

}  // namespace tabro::companion
