/*
 * Reads the settings record strictly. The text form rejects a byte-order mark, parses with a
 * callback that stops at a repeated top-level key, and passes the value on. read_value starts from
 * the defaults and lets take check and store each known key, by name for an object or by position
 * for an array. Every refusal is thrown as Rejected and returned as the error text of a
 * SettingsRead.
 */
#include "config/settings_reader.hpp"

#include <array>
#include <set>
#include <stdexcept>

namespace tabro::config {
namespace {

constexpr std::size_t key_count = 7;
// Positions here are both the order of an array record and the case numbers in take, so the three
// must stay in step.
constexpr std::array<std::string_view, key_count> keys = {
    "pos", "customUrl", "keepInTray", "autostart", "orderPopups", "zoom", "trayHintShown"};

// Its own type, so that only this code's refusals become error texts.
class Rejected : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a value looks in an error text, e.g. integer `1`.
std::string describe(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
        // Invalid UTF-8 is replaced rather than thrown while building the message; a string "x"
        // shows as string "x".
        return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
    }
}

[[noreturn]] void wrong_type(const nlohmann::json& value, std::string_view expected, std::string_view key)
{
    throw Rejected("invalid type: " + describe(value) + ", expected " + std::string(expected) + " for key \"" +
                   std::string(key) + "\"");
}

void take(const nlohmann::json& value, std::size_t index, Settings& s)
{
    const std::string_view key = keys[index];
    const auto text = [&](std::string& field) {
        // Null fails here too, giving e.g. invalid type: null, expected a string for key "pos".
        if (!value.is_string()) wrong_type(value, "a string", key);
        field = value.get<std::string>();
    };
    const auto flag = [&](bool& field) {
        if (!value.is_boolean()) wrong_type(value, "a boolean", key);
        field = value.get<bool>();
    };
    switch (index) {
    case 0: text(s.pos); break;
    case 1: text(s.custom_url); break;
    case 2: flag(s.keep_in_tray); break;
    case 3: flag(s.autostart); break;
    case 4: flag(s.order_popups); break;
    case 5:
        // Integers pass as numbers, so a zoom of 2 is read as 2.0.
        if (!value.is_number()) wrong_type(value, "a number", key);
        s.zoom = value.get<double>();
        break;
    case 6: flag(s.tray_hint_shown); break;
    }
}

std::optional<std::size_t> key_index(std::string_view key)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return i;
    return std::nullopt;
}

Settings read_value(const nlohmann::json& value)
{
    Settings s = default_settings();
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            // Unknown keys are skipped, so a record with extra keys still reads.
            if (auto index = key_index(key)) take(item, *index, s);
        }
    } else if (value.is_array()) {
        // A shorter array leaves the later keys at their defaults; eight elements give "invalid
        // length 8".
        if (value.size() > key_count)
            throw Rejected("invalid length " + std::to_string(value.size()) +
                           ", expected struct Settings with 7 elements");
        for (std::size_t i = 0; i < value.size(); ++i) take(value[i], i, s);
    } else {
        // A top-level 5 gives "invalid type: integer `5`, expected struct Settings".
        throw Rejected("invalid type: " + describe(value) + ", expected struct Settings");
    }
    return s;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the useful part.
std::string without_exception_tag(const char* what)
{
    std::string_view text(what);
    if (text.starts_with("[json.exception.")) {
        // "[json.exception.parse_error.101] parse error at ..." becomes "parse error at ...".
        if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

}  // namespace

SettingsRead read_settings(const nlohmann::json& value)
{
    try {
        return {read_value(value), {}};
    } catch (const Rejected& e) {
        return {std::nullopt, e.what()};
    }
}

SettingsRead read_settings(std::string_view json_text)
{
    // The JSON library would skip a byte-order mark silently; an editor that adds one has
    // changed the file in a way we do not accept.
    if (json_text.starts_with("\xEF\xBB\xBF")) return {std::nullopt, "byte-order mark before the JSON value"};

    // The library keeps the last of two equal keys; the parse callback sees each key of the
    // top-level object as it comes and stops at a repeat.
    bool top_is_object = false;
    std::set<std::string> seen;
    const auto on_event = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Only an object at the top sets this, so keys inside an array record's elements are not
        // counted.
        if (depth == 0 && event == nlohmann::json::parse_event_t::object_start) top_is_object = true;
        // Depth 1 holds the top-level keys; keys of nested objects come at greater depths and may
        // repeat across objects.
        if (top_is_object && depth == 1 && event == nlohmann::json::parse_event_t::key) {
            auto key = parsed.get<std::string>();
            // Throwing from the callback ends the parse; the catch below turns it into the error
            // text.
            if (!seen.insert(key).second) throw Rejected("duplicate field `" + key + "`");
        }
        return true;
    };
    nlohmann::json value;
    try {
        // The parse throws on malformed text or text after the value, which is caught below.
        value = nlohmann::json::parse(json_text.begin(), json_text.end(), on_event);
    } catch (const Rejected& e) {
        return {std::nullopt, e.what()};
    } catch (const nlohmann::json::exception& e) {
        return {std::nullopt, without_exception_tag(e.what())};
    }
    return read_settings(value);
}

}  // namespace tabro::config
