/*
 * Masks secrets in two passes over a text. First, every value after the auth-key marker is
 * replaced by the filtered mark. Then the result is cut into delimiter-ended pieces, and each
 * piece whose core is a three-part token is replaced by the jwt mark. The event and breadcrumb
 * hooks apply this to the string fields they name, leave values of other shapes as they are, and
 * drop the request's query string and cookies.
 */
#include "telemetry/scrub.hpp"

#include "text/unicode_text.hpp"

namespace tabro::telemetry {
namespace {

// Ends a marker's value (the character itself stays in the text).
bool ends_value(text::Utf8Char c)
{
    return c.code_point == '"' || c.code_point == '&' || c.code_point == '\'' || text::is_white_space(c.code_point);
}

// Ends a piece of the token pass (and belongs to it).
bool ends_piece(char32_t c)
{
    return c == '"' || c == '\'' || c == ',' || text::is_white_space(c);
}

bool is_token_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Three non-empty dot-separated parts of token characters only.
bool is_token(std::string_view core)
{
    // The length is counted in bytes over the core, with the delimiter excluded, so 41 bytes is
    // the shortest token that gets replaced.
    if (core.size() <= shortest_token_over) return false;
    int parts = 1;
    std::size_t part_length = 0;
    for (char c : core) {
        if (c == '.') {
            if (part_length == 0) return false;
            ++parts;
            part_length = 0;
        } else if (is_token_char(c)) {
            ++part_length;
        } else {
            return false;
        }
    }
    // The part_length check refuses a trailing dot: "a.b." has an empty third part.
    return parts == 3 && part_length > 0;
}

std::string mask_auth_keys(std::string_view input)
{
    std::string out;
    out.reserve(input.size());
    std::string_view rest = input;
    for (;;) {
        const auto found = rest.find(auth_key_marker);
        if (found == std::string_view::npos) break;
        // The marker itself is kept and only its value is replaced: "x?tabroAuthKey=abc&y=1"
        // becomes "x?tabroAuthKey=[Filtered]&y=1".
        out.append(rest.substr(0, found + auth_key_marker.size()));
        out.append(filtered_mark);
        std::size_t at = found + auth_key_marker.size();
        // The value is walked one UTF-8 character at a time, so a multi-byte character is never
        // split. An empty value still gets the mark.
        while (at < rest.size()) {
            const auto c = text::decode_utf8_at(rest, at);
            if (ends_value(c)) break;
            at += c.length;
        }
        // The search resumes after the masked value, so a second marker later in the text is
        // masked too.
        rest.remove_prefix(at);
    }
    out.append(rest);
    return out;
}

void scrub_in_place(nlohmann::json& value)
{
    // Values that are not strings, objects included, are left unchanged here.
    if (value.is_string()) value = scrub_secrets(value.get_ref<const std::string&>());
}

}  // namespace

std::optional<std::string_view> next_scrub_piece(std::string_view text, std::size_t at)
{
    if (at >= text.size()) return std::nullopt;
    std::size_t end = at;
    while (end < text.size()) {
        const auto c = text::decode_utf8_at(text, end);
        end += c.length;
        // The delimiter is included in its piece, so joining the pieces back together gives
        // exactly the text.
        if (ends_piece(c.code_point)) break;
    }
    return text.substr(at, end - at);
}

std::string scrub_token(std::string_view piece)
{
    // The core ends after its last character that is no delimiter.
    std::size_t core_end = 0;
    for (std::size_t at = 0; at < piece.size();) {
        const auto c = text::decode_utf8_at(piece, at);
        at += c.length;
        // core_end stays just after the last non-delimiter character. For "aaa.bbb.ccc," the core
        // leaves out the comma, which is appended again after the mark.
        if (!ends_piece(c.code_point)) core_end = at;
    }
    if (!is_token(piece.substr(0, core_end))) return std::string(piece);
    std::string out(jwt_mark);
    out.append(piece.substr(core_end));
    return out;
}

std::string scrub_secrets(std::string_view input)
{
    const std::string masked = mask_auth_keys(input);
    std::string out;
    out.reserve(masked.size());
    std::size_t at = 0;
    // The pieces are consecutive, so concatenating their scrubbed forms rebuilds the masked text
    // with only the tokens swapped.
    while (auto piece = next_scrub_piece(masked, at)) {
        out.append(scrub_token(*piece));
        at += piece->size();
    }
    return out;
}

nlohmann::json scrub_event(nlohmann::json event)
{
    if (!event.is_object()) return event;
    if (auto message = event.find("message"); message != event.end()) {
        // Either the plain text or the structured form with its formatted text.
        scrub_in_place(*message);
        // A string message was already scrubbed whole above; an object message has its "formatted"
        // and "message" keys scrubbed instead.
        if (message->is_object())
            for (const char* key : {"formatted", "message"})
                if (auto part = message->find(key); part != message->end()) scrub_in_place(*part);
    }
    if (auto exception = event.find("exception"); exception != event.end() && exception->is_object())
        if (auto values = exception->find("values"); values != exception->end() && values->is_array())
            for (auto& one : *values)
                if (one.is_object())
                    if (auto value = one.find("value"); value != one.end()) scrub_in_place(*value);
    if (auto request = event.find("request"); request != event.end() && request->is_object()) {
        // Erasing an absent key does nothing, so events without these fields pass through
        // unchanged.
        request->erase("query_string");
        request->erase("cookies");
    }
    return event;
}

nlohmann::json scrub_breadcrumb(nlohmann::json breadcrumb)
{
    if (breadcrumb.is_object())
        if (auto message = breadcrumb.find("message"); message != breadcrumb.end()) scrub_in_place(*message);
    return breadcrumb;
}

}  // namespace tabro::telemetry
