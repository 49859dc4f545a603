#include "bridge/page_emitter.hpp"

#include "bridge/trusted_origin.hpp"

namespace tabro::bridge {

std::string build_emit_script(std::string_view channel, const nlohmann::json& payload)
{
    std::string payload_text;
    try {
        payload_text = payload.dump();
    } catch (const nlohmann::json::exception&) {
        payload_text = "null";
    }
    const std::string channel_text =
        nlohmann::json(channel).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "window.__tbEmit&&window.__tbEmit(" + channel_text + "," + payload_text + ")";
}

void emit_to_webview(framework::Page& page, std::string_view channel, const nlohmann::json& payload)
{
    if (!page_is_trusted(page)) return;
    page.eval(build_emit_script(channel, payload));
}

void emit_reply(framework::Page& page, std::string_view channel, nlohmann::json payload)
{
    emit_to_webview(page, channel, payload);
}

void emit_to_main(const FindPage& find_page, std::string_view channel, const nlohmann::json& payload)
{
    if (!find_page) return;
    if (auto page = find_page("main")) emit_to_webview(*page, channel, payload);
}

}  // namespace tabro::bridge
