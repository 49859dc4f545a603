#pragma once
// The one road from native code into a page: a call of the page-side emitter that the
// bridge script installs, evaluated only while the page's address is trusted.

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/page.hpp"

namespace tabro::bridge {

// Finds the page of the window with a label, or nothing when there is no such window.
using FindPage = std::function<std::shared_ptr<framework::Page>(std::string_view label)>;

// Arrays and objects nested deeper than this are written as null. A page's script parser
// takes one level of its stack per level, and a job's refdata can nest thousands deep; the
// renderer stops at the same depth.
inline constexpr std::size_t max_emitted_depth = 100;

// The largest script that is handed to a page, far above any real reply or event. A larger
// one is dropped with a warning rather than left to fail in the page's script engine.
inline constexpr std::size_t max_emit_script_bytes = 64 * 1024 * 1024;

// "window.__tbEmit&&window.__tbEmit(<channel as JSON string>,<payload as compact JSON>)".
// Object keys come out in ascending byte order; a payload that cannot be written (text that
// is not UTF-8) becomes null.
std::string build_emit_script(std::string_view channel, const nlohmann::json& payload);

// Delivers to the page when its current address passes the trust rule; otherwise, and on any
// failure, nothing happens and nothing is reported. The script it sends is the emit script
// inside only_in_trusted_document, so a navigation that commits before the script runs
// leaves the new document without the delivery. A script over max_emit_script_bytes is
// dropped with one warning line.
void emit_to_webview(framework::Page& page, std::string_view channel, const nlohmann::json& payload);

// The same, taking the payload over.
void emit_reply(framework::Page& page, std::string_view channel, nlohmann::json payload);

// Delivers to the page of the window labelled "main", when there is one.
void emit_to_main(const FindPage& find_page, std::string_view channel, const nlohmann::json& payload);

}  // namespace tabro::bridge
