#include "print/job_handler.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "print/print_dispatch.hpp"
#include "runtime/log.hpp"
#include "text/lower_case.hpp"

namespace tabro::print {
namespace {

// What a copy of a job meets on arrival: either it is the first and prints, or it follows an
// earlier copy, still printing (`printing` set) or finished (`printing` empty).
struct Arrival {
    bool first = false;
    std::shared_ptr<state::PrintOutcome> printing;
};

// One critical section, so of copies that arrive together exactly one is first.
Arrival arrive(state::AppState& state, const std::string& id)
{
    auto jobs = state.printed_job_ids.lock();
    if (auto it = jobs->printing.find(id); it != jobs->printing.end()) return {false, it->second};
    auto& ids = jobs->ids;
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return {};
    ids.push_back(id);
    while (ids.size() > state::printed_job_ids_kept) ids.pop_front();
    auto printing = std::make_shared<state::PrintOutcome>();
    jobs->printing.emplace(id, printing);
    return {true, std::move(printing)};
}

// Ends the first copy's print: the copies that waited for it get its outcome. A job that
// provably reached no printer is forgotten, so that sending it again prints it.
class FirstCopy {
public:
    FirstCopy(state::AppState& state, std::string id, std::shared_ptr<state::PrintOutcome> printing)
        : state_(state), id_(std::move(id)), printing_(std::move(printing))
    {
    }
    FirstCopy(const FirstCopy&) = delete;
    FirstCopy& operator=(const FirstCopy&) = delete;

    // A task ended by a failure or dropped midway must not leave its copies waiting; the id
    // stays taken, since the receipt may have printed.
    ~FirstCopy()
    {
        if (!printing_) return;
        try {
            state_.printed_job_ids.lock()->printing.erase(id_);
        } catch (const std::exception& e) {
            log::get(log::print)->debug("print id list: {}", e.what());
        }
        printing_->settle("printing stopped before it finished");
    }

    void finish(const SendResult& outcome)
    {
        if (!printing_) return;
        {
            auto jobs = state_.printed_job_ids.lock();
            jobs->printing.erase(id_);
            if (!outcome.ok && outcome.nothing_sent)
                if (auto it = std::find(jobs->ids.begin(), jobs->ids.end(), id_); it != jobs->ids.end())
                    jobs->ids.erase(it);
        }
        std::exchange(printing_, nullptr)->settle(outcome.ok ? std::nullopt : std::optional(outcome.error));
    }

private:
    state::AppState& state_;
    std::string id_;
    std::shared_ptr<state::PrintOutcome> printing_;
};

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
    Arrival arrival{.first = true};
    if (!facts.print_id.empty()) arrival = arrive(state, facts.print_id);
    if (!arrival.first) {
        if (!arrival.printing) co_return JobAnswer{true, std::string(already_printed)};
        // Answers as the copy that prints: a repeat of a receipt that printed, or its error.
        const std::optional<std::string> error = co_await arrival.printing->wait();
        co_return error ? JobAnswer{false, *error} : JobAnswer{true, std::string(already_printed)};
    }
    FirstCopy first(state, facts.print_id, std::move(arrival.printing));

    const std::string printer_type = text::to_lower_full(facts.printer_type);
    const escpos::Receipt receipt = render();
    const PrinterTarget target = job_target(printer_type, std::move(facts.host), facts.port);

    // A receipt without its end must not print as if it were whole: no part of it is sent.
    SendResult outcome = SendResult::failure(std::string(receipt_too_large), true);
    if (receipt.complete) outcome = co_await print_to_printer(services, target, receipt.bytes);
    first.finish(outcome);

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
