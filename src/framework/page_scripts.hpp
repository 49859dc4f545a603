#pragma once
// The framework's page-side scripts, compiled in from src/framework/gtk/js/*.js.

#include <string_view>

namespace tabro::framework::scripts {

// Page world, main frame: defines window.__TABRO_INVOKE__(cmd, args) -> Promise.
extern const std::string_view page_invoke;
// Isolated "bridge" world, main frame: relays calls to the native message handler.
extern const std::string_view bridge_relay;

}  // namespace tabro::framework::scripts
