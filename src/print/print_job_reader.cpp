/*
 * Reads a PrintJob out of JSON given either as an object keyed by field name or as an array by
 * position, moving values out instead of copying them. read_job, read_option and read_settings
 * each pass read_fields a name table and a callback that stores field i. The first refusal stops
 * the read and becomes read_print_job's text result.
 */
#include "print/print_job.hpp"

#include <cstddef>
#include <utility>

#include "text/reader_errors.hpp"

namespace tabro::print {

namespace {

using nlohmann::json;

using text::invalid_type;
using text::too_long;

// An empty optional when the field was read; else the refusal.
using Refusal = std::optional<std::string>;

// A JSON null counts as absent; any other value is moved out of the source.
std::optional<json> raw_field(json& value)
{
    if (value.is_null()) return std::nullopt;
    return std::move(value);
}

// Reads a record's fields from an object (by key) or an array (by position). `field` gets
// the field's index and its value, and may refuse it.
template <std::size_t N, typename Field>
Refusal read_fields(json& value, const char* (&names)[N], const char* record, Field field)
{
    if (value.is_object()) {
        // Keys that are not in `names` are ignored.
        for (auto& [key, member] : value.items()) {
            for (std::size_t i = 0; i < N; ++i) {
                if (key == names[i]) {
                    if (auto refused = field(i, member)) return refused;
                    break;
                }
            }
        }
        return std::nullopt;
    }
    if (value.is_array()) {
        // An array longer than the record is refused. A shorter one leaves the later fields unset:
        // for example, a one-element array for a job sets only printId.
        if (value.size() > N) return too_long(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto refused = field(i, value[i])) return refused;
        }
        return std::nullopt;
    }
    // Any other value, such as a bare number, is refused as the wrong type for `record`.
    return invalid_type(value, record);
}

Refusal read_settings(json& value, std::optional<PrintSettings>& out)
{
    if (value.is_null()) return std::nullopt;
    static const char* names[] = {"width"};
    PrintSettings settings;
    auto refused = read_fields(value, names, "struct PrintSettings", [&](std::size_t, json& field) -> Refusal {
        settings.width = raw_field(field);
        return std::nullopt;
    });
    // `out` is set only after a complete read, so a refusal leaves it as it was.
    if (!refused) out = std::move(settings);
    return refused;
}

Refusal read_option(json& value, PrintOption& out)
{
    static const char* names[] = {"host", "port", "settings"};
    return read_fields(value, names, "struct PrintOption", [&](std::size_t i, json& field) -> Refusal {
        switch (i) {
        case 0: out.host = raw_field(field); return std::nullopt;
        case 1: out.port = raw_field(field); return std::nullopt;
        default: return read_settings(field, out.settings);
        }
    });
}

Refusal read_job(json& value, PrintJob& out)
{
    static const char* names[] = {"printId", "printerType", "option", "data", "refdata"};
    return read_fields(value, names, "struct PrintJob", [&](std::size_t i, json& field) -> Refusal {
        switch (i) {
        case 0: out.print_id = raw_field(field); return std::nullopt;
        case 1:
            // A null printerType is skipped and leaves the field unset.
            if (field.is_null()) return std::nullopt;
            if (!field.is_string()) return invalid_type(field, "a string");
            out.printer_type = std::move(field.get_ref<std::string&>());
            return std::nullopt;
        case 2: return read_option(field, out.option);
        case 3:
            // data has no null case: a null is refused as not a sequence, while an absent key
            // keeps the empty-array default.
            if (!field.is_array()) return invalid_type(field, "a sequence");
            out.data = std::move(field.get_ref<json::array_t&>());
            return std::nullopt;
        default: out.refdata = raw_field(field); return std::nullopt;
        }
    });
}

}  // namespace

PrintJobRead read_print_job(nlohmann::json value)
{
    PrintJob job;
    if (auto refused = read_job(value, job)) return std::move(*refused);
    return job;
}

}  // namespace tabro::print
