#include "bridge/bridge_script.hpp"

#include "config/builtin.hpp"

#include <nlohmann/json.hpp>

namespace tabro::bridge {
namespace {

constexpr std::string_view raw_template =
#include "bridge/bridge_template.inc"
    ;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The built-in values stand inside double-quoted literals of the script.
std::string string_content(std::string_view value) {
    auto quoted = nlohmann::json(std::string(value)).dump();
    return quoted.substr(1, quoted.size() - 2);
}

std::string json_literal(std::string_view text) {
    try {
        return nlohmann::json(std::string(text)).dump();
    } catch (const nlohmann::json::exception&) {
        return "\"\"";
    }
}

}  // namespace

const std::string& bridge_script_template() {
    static const std::string filled = [] {
        std::string text(raw_template);
        replace_all(text, "@TABRO_POS_DOMAIN@", string_content(config::pos_domain));
        replace_all(text, "@TABRO_SHELL_WORD@", string_content(config::shell_word));
        return text;
    }();
    return filled;
}

std::string render_bridge_script(std::string_view version) {
    std::string script = bridge_script_template();
    replace_all(script, "__TB_DEV__", "false");
    replace_all(script, "__TB_VERSION__", json_literal(version));
    return script;
}

}  // namespace tabro::bridge
