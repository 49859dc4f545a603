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

// "window.__tbEmit&&window.__tbEmit(<channel as JSON string>,<payload as compact JSON>)".
// Object keys come out in ascending byte order; a payload that cannot be written (text that
// is not UTF-8) becomes null.
std::string build_emit_script(std::string_view channel, const nlohmann::json& payload);

// Delivers to the page when its current address passes the trust rule; otherwise, and on any
// failure, nothing happens and nothing is reported.
void emit_to_webview(framework::Page& page, std::string_view channel, const nlohmann::json& payload);

// The same, taking the payload over.
void emit_reply(framework::Page& page, std::string_view channel, nlohmann::json payload);

// Delivers to the page of the window labelled "main", when there is one.
void emit_to_main(const FindPage& find_page, std::string_view channel, const nlohmann::json& payload);

}  // namespace tabro::bridge
