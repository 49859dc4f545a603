/*
 * Turns the page's JSON into a Details record, or into the text of the first refusal met. Each
 * reader fills its part of the record and returns nothing on success. The readers take strings out
 * of the JSON by moving them, and read_details owns its value for this. Both the object form and
 * the array form go through read_field, which picks the reader by position.
 */
#include <cstddef>
#include <optional>
#include <utility>

#include "mqtt/details.hpp"
#include "text/reader_errors.hpp"

namespace tabro::mqtt {
namespace {

using nlohmann::json;
using Refusal = std::optional<std::string>;

Refusal read_text(json& value, std::string& out)
{
    if (!value.is_string()) return text::invalid_type(value, "a string");
    // Moves rather than copies, which leaves the JSON string emptied; the value is never read
    // again.
    out = std::move(value.get_ref<std::string&>());
    return std::nullopt;
}

// Field `index` of the login; a refused password never shows its value.
Refusal read_credential(std::size_t index, json& value, Credentials& out)
{
    std::string* fields[] = {&out.client_id, &out.username, &out.password};
    // A non-string password gets the refusal meant for secrets, so its value never reaches the
    // message that read_text would build.
    if (index == 2 && !value.is_string()) return text::invalid_secret_type(value, "a string");
    return read_text(value, *fields[index]);
}

Refusal read_credentials(json& value, Credentials& out)
{
    if (value.is_object()) {
        static const char* names[] = {"clientId", "username", "password"};
        // Keys other than the three names are skipped. Fields that are absent stay empty, and so
        // does a login given as an empty object.
        for (auto& [key, member] : value.items()) {
            for (std::size_t i = 0; i < 3; ++i) {
                if (key != names[i]) continue;
                if (auto refused = read_credential(i, member, out)) return refused;
            }
        }
        return std::nullopt;
    }
    if (value.is_array()) {
        // One to three elements fill client id, username and password in that order; fewer leave
        // the rest empty, so [] is accepted.
        if (value.size() > 3) return text::too_long(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto refused = read_credential(i, value[i], out)) return refused;
        }
        return std::nullopt;
    }
    return text::invalid_type(value, "struct Credentials");
}

Refusal read_topic_ref(json& value, TopicRef& out)
{
    if (value.is_object()) {
        auto member = value.find("topic");
        if (member == value.end()) return text::missing_field("topic");
        return read_text(*member, out.topic);
    }
    if (value.is_array()) {
        // The array form needs exactly one element: [] and ["a","b"] are both refused.
        if (value.empty()) return text::invalid_length(0, "struct TopicRef with 1 element");
        if (value.size() > 1) return text::too_long(value.size());
        return read_text(value[0], out.topic);
    }
    return text::invalid_type(value, "struct TopicRef");
}

Refusal read_subscribe(json& value, std::vector<TopicRef>& out)
{
    if (!value.is_array()) return text::invalid_type(value, "a sequence");
    for (auto& element : value) {
        TopicRef ref;
        if (auto refused = read_topic_ref(element, ref)) return refused;
        out.push_back(std::move(ref));
    }
    return std::nullopt;
}

// Field `index` in the order of the record.
Refusal read_field(std::size_t index, json& value, Details& out)
{
    switch (index) {
    case 0: return read_text(value, out.host);
    case 1: return read_text(value, out.host_address);
    // The port is kept as raw JSON of any type and judged only later by mqtt_port_or_default, so
    // nothing here can refuse it.
    case 2: out.port = std::move(value); return std::nullopt;
    case 3: return read_credentials(value, out.settings);
    case 4: return read_text(value, out.topic);
    // Only 0..5 reach this switch, so the default case is "subscribe".
    default: return read_subscribe(value, out.subscribe);
    }
}

constexpr std::size_t settings_index = 3;

}  // namespace

DetailsRead read_details(json value)
{
    static const char* names[] = {"host", "hostAddress", "port", "settings", "topic", "subscribe"};
    constexpr std::size_t field_count = std::size(names);
    Details details;
    if (value.is_object()) {
        bool has_settings = false;
        for (auto& [key, member] : value.items()) {
            for (std::size_t i = 0; i < field_count; ++i) {
                if (key != names[i]) continue;
                if (auto refused = read_field(i, member, details)) return std::move(*refused);
                // This is set only after the settings field was read without a refusal. The
                // missing-field check below therefore means the key was absent.
                has_settings = has_settings || i == settings_index;
            }
        }
        if (!has_settings) return text::missing_field("settings");
        return details;
    }
    if (value.is_array()) {
        // Accepts four to six elements: three give invalid_length, seven give too_long. Fields
        // after the last given element stay empty.
        if (value.size() <= settings_index) return text::invalid_length(value.size(), "struct Details with 6 elements");
        if (value.size() > field_count) return text::too_long(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto refused = read_field(i, value[i], details)) return std::move(*refused);
        }
        return details;
    }
    return text::invalid_type(value, "struct Details");
}

}  // namespace tabro::mqtt
