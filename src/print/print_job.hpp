#pragma once
// A print job as the page and the order server send it. Loose on purpose: every field is
// optional and several keep the raw JSON value, read back through json_value_text.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace tabro::print {

struct PrintSettings {
    std::optional<nlohmann::json> width;
};

struct PrintOption {
    std::optional<nlohmann::json> host;
    std::optional<nlohmann::json> port;
    std::optional<PrintSettings> settings;
};

struct PrintJob {
    std::optional<nlohmann::json> print_id;
    std::optional<std::string> printer_type;
    PrintOption option;
    nlohmann::json data = nlohmann::json::array();
    std::optional<nlohmann::json> refdata;
};

// The job, or the text that says why the value is no job.
std::variant<PrintJob, std::string> read_print_job(nlohmann::json value);

// A number as its shortest JSON form, a text trimmed, anything else empty.
std::string json_value_text(const std::optional<nlohmann::json>& value);

// The line width the job asks for, when it is a usable one.
std::optional<unsigned> job_columns(const PrintJob& job);

}  // namespace tabro::print
