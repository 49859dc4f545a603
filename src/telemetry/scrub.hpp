#pragma once
// Masks secrets in texts that leave the program through the crash-report client: the value
// after the auth-key marker becomes "[Filtered]", and a signed token standing alone between
// delimiters becomes "[jwt]". Pure text functions; bytes that are not UTF-8 pass through as
// text of their own.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tabro::telemetry {

inline constexpr std::string_view auth_key_marker = "tabroAuthKey=";
inline constexpr std::string_view filtered_mark = "[Filtered]";
inline constexpr std::string_view jwt_mark = "[jwt]";
// A token must be longer than this many bytes to be replaced.
inline constexpr std::size_t shortest_token_over = 40;

// Both passes; never fails, and scrubbing its own result changes nothing.
std::string scrub_secrets(std::string_view text);

// The piece of `text` that starts at `at`: up to and including the first white space,
// double quote, apostrophe or comma, or the rest. Nothing once `at` reaches the end.
std::optional<std::string_view> next_scrub_piece(std::string_view text, std::size_t at);

// One piece with its token, when it is one, replaced by "[jwt]" (its ending delimiter stays).
std::string scrub_token(std::string_view piece);

// The before-send hook: the message and every exception value scrubbed, the request's query
// string and cookies removed. Always returns the event.
nlohmann::json scrub_event(nlohmann::json event);

// The before-breadcrumb hook: the message scrubbed. Always returns the breadcrumb.
nlohmann::json scrub_breadcrumb(nlohmann::json breadcrumb);

}  // namespace tabro::telemetry
