/*
 * Builds the readers' refusal messages from fixed phrases plus a description of the value found.
 * found describes the value itself and quotes booleans, numbers and strings. kind names only the
 * type of a scalar, so invalid_secret_type never puts a secret's value into the text.
 */
#include "text/reader_errors.hpp"

namespace tabro::text {
namespace {

using nlohmann::json;

std::string found(const json& value)
{
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string:
        // Strings are quoted and escaped by the library, with invalid UTF-8 replaced instead of
        // throwing.
        return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "unexpected value";
    }
}

std::string kind(const json& value)
{
    switch (value.type()) {
    case json::value_t::boolean: return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "floating point";
    case json::value_t::string: return "string";
    // Null, arrays and objects show no value beyond their type in found's text, so found's wording
    // is reused for them.
    default: return found(value);
    }
}

}  // namespace

std::string invalid_type(const json& value, std::string_view expected)
{
    return "invalid type: " + found(value) + ", expected " + std::string(expected);
}

std::string invalid_secret_type(const json& value, std::string_view expected)
{
    return "invalid type: " + kind(value) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected)
{
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// For example, too_long(5) gives "invalid length 5, expected fewer elements in array".
std::string too_long(std::size_t length) { return invalid_length(length, "fewer elements in array"); }

std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

}  // namespace tabro::text
