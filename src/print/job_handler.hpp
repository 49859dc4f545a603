#pragma once
// Prints one job and reports it everywhere it is wanted: the duplicate list, today's
// counters, "systemlogs" to the main window, the remote log, and on failure the warning,
// the telemetry event and, when the job asks for it, the error dialog.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "escpos/render.hpp"
#include "print/print_services.hpp"
#include "print/printer_target.hpp"

namespace tabro::print {

inline constexpr std::string_view print_success = "Print Success";
inline constexpr std::string_view already_printed = "Already printed";
inline constexpr std::string_view receipt_too_large =
    "Receipt too large to print: more than 8 MiB of printer data";

// What the handler reads of a job, already turned into texts.
struct JobFacts {
    std::string print_id;        // trimmed text of "printId"; empty: never taken for a repeat
    std::string print_id_shown;  // the raw "printId" as received, for the warning line
    std::string printer_type;    // as received; empty when absent
    std::string host;            // text of option.host
    std::string port;            // text of option.port
    std::optional<nlohmann::json> refdata;
};

struct JobAnswer {
    bool ok = false;
    std::string text;  // "Print Success", "Already printed" or the error text
};

// The printer a job goes to, from its lower-cased printer type, host and port texts.
PrinterTarget job_target(const std::string& printer_type_lower, std::string host, std::string_view port);

// A port text as an unsigned 16-bit decimal ("+" allowed); 9100 when empty, bad or 0.
std::uint16_t job_port(std::string_view port);

// The job result: the outcome's own member, then every refdata member it does not hold.
nlohmann::json job_result(const SendResult& outcome, const std::optional<nlohmann::json>& refdata);

// Renders only once the job is known to be no repeat.
using JobRenderer = std::function<escpos::Receipt()>;

boost::asio::awaitable<JobAnswer> handle_job(PrintServices& services, JobFacts facts, JobRenderer render);

}  // namespace tabro::print
