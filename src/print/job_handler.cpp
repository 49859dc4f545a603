#include "print/job_handler.hpp"

#include <algorithm>
#include <exception>

#include "print/print_dispatch.hpp"
#include "runtime/log.hpp"
#include "text/lower_case.hpp"

namespace tabro::print {
namespace {

// True when the id is new (and now recorded); one critical section, so of two copies that
// arrive together exactly one is accepted.
bool accept_print_id(state::AppState& state, const std::string& id)
{
    auto ids = state.printed_job_ids.lock();
    if (std::find(ids->begin(), ids->end(), id) != ids->end()) return false;
    ids->push_back(id);
    while (ids->size() > state::printed_job_ids_kept) ids->pop_front();
    return true;
}

// A job that provably reached no printer may be sent again and must then print.
void forget_print_id(state::AppState& state, const std::string& id)
{
    auto ids = state.printed_job_ids.lock();
    if (auto it = std::find(ids->begin(), ids->end(), id); it != ids->end()) ids->erase(it);
}

// Reporting never changes the outcome of the job it reports.
template <typename Fn>
void report_quietly(std::string_view what, Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        log::get(log::print)->debug("{}: {}", what, log::outside_text(e.what()));
    }
}

bool wants_alert(const std::optional<nlohmann::json>& refdata)
{
    if (!refdata || !refdata->is_object()) return false;
    auto it = refdata->find("showAlert");
    return it != refdata->end() && it->is_boolean() && it->get<bool>();
}

std::string alert_detail(const std::string& error, const nlohmann::json& refdata)
{
    std::string detail = error + "\n";
    if (auto it = refdata.find("message"); it != refdata.end() && it->is_string()) detail += it->get<std::string>();
    return detail;
}

}  // namespace

std::uint16_t job_port(std::string_view port)
{
    if (!port.empty() && port.front() == '+') port.remove_prefix(1);
    if (port.empty()) return default_network_port;
    std::uint32_t value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return default_network_port;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return default_network_port;
    }
    return value == 0 ? default_network_port : static_cast<std::uint16_t>(value);
}

PrinterTarget job_target(const std::string& printer_type_lower, std::string host, std::string_view port)
{
    if (printer_type_lower == "network") return NetworkPrinter{std::move(host), job_port(port)};
    if (printer_type_lower == "usb" || printer_type_lower == "serial" || printer_type_lower == "direct" ||
        printer_type_lower == "default")
        return SystemPrinterName{std::move(host)};
    return UnsupportedPrinter{printer_type_lower};
}

nlohmann::json job_result(const SendResult& outcome, const std::optional<nlohmann::json>& refdata)
{
    auto result = nlohmann::json::object();
    if (outcome.ok)
        result["success"] = print_success;
    else
        result["error"] = outcome.error;
    if (refdata && refdata->is_object())
        for (const auto& [key, value] : refdata->items())
            if (!result.contains(key)) result[key] = value;
    return result;
}

boost::asio::awaitable<JobAnswer> handle_job(PrintServices& services, JobFacts facts, JobRenderer render)
{
    auto& state = services.state;
    if (!facts.print_id.empty() && !accept_print_id(state, facts.print_id))
        co_return JobAnswer{true, std::string(already_printed)};

    const std::string printer_type = text::to_lower_simple(facts.printer_type);
    const std::vector<std::uint8_t> bytes = render();
    const PrinterTarget target = job_target(printer_type, std::move(facts.host), facts.port);

    const SendResult outcome = co_await print_to_printer(services, target, bytes);

    if (!outcome.ok && outcome.nothing_sent && !facts.print_id.empty()) forget_print_id(state, facts.print_id);

    if (!std::holds_alternative<UnsupportedPrinter>(target)) {
        auto today = companion::roll_daily_counters(state.companion.today, services.clock);
        if (outcome.ok)
            ++today->printed;
        else
            ++today->failed;
    }

    nlohmann::json record = {
        {"data", job_result(outcome, facts.refdata)},
        {"machineUniqueId", state.machine_id},
        {"type", "printer-callback"},
    };
    if (services.emit_to_main) report_quietly("systemlogs", [&] { services.emit_to_main("systemlogs", record); });
    if (services.post_remote_log) report_quietly("remote log", [&] { services.post_remote_log(record); });

    if (outcome.ok) co_return JobAnswer{true, std::string(print_success)};

    log::get(log::print)
        ->warn("print {} failed: {}", log::outside_text(facts.print_id_shown), log::outside_text(outcome.error));
    if (services.record_telemetry_event)
        report_quietly("telemetry", [&] {
            services.record_telemetry_event("print-failed", "Print failed (" + printer_type + "): " + outcome.error,
                                            std::pair<std::string, std::string>("printer_type", printer_type));
        });
    if (wants_alert(facts.refdata) && services.show_message_dialog)
        report_quietly("dialog", [&] {
            services.show_message_dialog("error", "Printing failed", "Tabro could not reach the printer.",
                                         alert_detail(outcome.error, *facts.refdata));
        });
    co_return JobAnswer{false, outcome.error};
}

}  // namespace tabro::print
