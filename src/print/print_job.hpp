#pragma once
// A print job as the POS page and the order server send it. The record is loose on purpose:
// every field is optional and the fields that arrive as a number or a text (print id, host,
// port, width, refdata) keep the JSON value as received; their readers below decide.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tabro::print {

struct PrintSettings {
    std::optional<nlohmann::json> width;  // "width": line width in characters
};

struct PrintOption {
    std::optional<nlohmann::json> host;  // "host": printer address, or system printer name
    std::optional<nlohmann::json> port;  // "port": TCP port, number or decimal text
    std::optional<PrintSettings> settings;
};

struct PrintJob {
    std::optional<nlohmann::json> print_id;    // "printId"
    std::optional<std::string> printer_type;   // "printerType"
    PrintOption option;                        // "option"
    std::vector<nlohmann::json> data;          // "data": the ESC/POS command list, unvalidated
    std::optional<nlohmann::json> refdata;     // "refdata": the caller's reference data
};

// A job, or the reason it was refused.
using PrintJobRead = std::variant<PrintJob, std::string>;

// Reads a job from an object or from its positional array form ([printId, printerType, option,
// data, refdata], and likewise for the option and the settings). Other keys are ignored; null
// counts as absent except for "option" and "data". The error names what was found and what
// was expected, e.g. "invalid type: null, expected struct PrintOption".
PrintJobRead read_print_job(nlohmann::json value);

// A raw field as text: a number in its shortest JSON form, a text trimmed of Unicode
// whitespace, anything else (absent included) the empty text.
std::string json_value_text(const std::optional<nlohmann::json>& value);

// The line width the job asks for, when option.settings.width is a whole number from 16 to 96
// (a non-negative JSON integer, or a decimal text with an optional "+").
std::optional<unsigned> job_columns(const PrintJob& job);

}  // namespace tabro::print
