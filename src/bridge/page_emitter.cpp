/*
 * Turns a channel and a JSON payload into a script and evaluates it in a page, but only while the
 * page's address is trusted. build_emit_script writes the payload compactly and cuts it at
 * max_emitted_depth when it nests deeper. emit_to_webview checks the trust rule, wraps the script
 * in only_in_trusted_document, drops one that is too large, and evaluates the rest. emit_reply and
 * emit_to_main are thin entries onto it.
 */
#include "bridge/page_emitter.hpp"

#include "bridge/trusted_document.hpp"
#include "bridge/trusted_origin.hpp"
#include "runtime/log.hpp"

namespace tabro::bridge {
namespace {

// Both walks stop at the depth limit, so neither can run out of stack on a deep value.
bool nested_deeper_than(const nlohmann::json& value, std::size_t levels)
{
    // Scalars add no depth, and a structured value reached with no levels left is one level too
    // deep: with levels 1, [[1]] recurses into [1] with 0 and returns true.
    if (!value.is_structured()) return false;
    if (levels == 0) return true;
    for (const auto& child : value)
        if (nested_deeper_than(child, levels - 1)) return true;
    return false;
}

nlohmann::json cut_below(const nlohmann::json& value, std::size_t levels)
{
    if (!value.is_structured()) return value;
    // A structured value past the limit becomes null; a scalar at the same depth was already kept
    // by the line above.
    if (levels == 0) return nullptr;
    if (value.is_array()) {
        auto copy = nlohmann::json::array();
        for (const auto& child : value) copy.push_back(cut_below(child, levels - 1));
        return copy;
    }
    auto copy = nlohmann::json::object();
    for (const auto& [key, child] : value.items()) copy[key] = cut_below(child, levels - 1);
    return copy;
}

}  // namespace

std::string build_emit_script(std::string_view channel, const nlohmann::json& payload)
{
    std::string payload_text;
    try {
        // The depth check comes first so that a payload within the limit is dumped without a copy;
        // dump throws on text that is not UTF-8, and that is caught below.
        payload_text = nested_deeper_than(payload, max_emitted_depth) ? cut_below(payload, max_emitted_depth).dump()
                                                                      : payload.dump();
    } catch (const nlohmann::json::exception&) {
        payload_text = "null";
    }
    // The replace handler turns invalid UTF-8 in the channel into replacement characters instead
    // of throwing.
    const std::string channel_text =
        nlohmann::json(channel).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "window.__tbEmit&&window.__tbEmit(" + channel_text + "," + payload_text + ")";
}

void emit_to_webview(framework::Page& page, std::string_view channel, const nlohmann::json& payload)
{
    if (!page_is_trusted(page)) return;
    // The address was read before the script runs: checked again in the page, where it runs.
    std::string script = only_in_trusted_document(build_emit_script(channel, payload));
    // The size is measured after the trust wrapper is added, so the limit covers the whole
    // evaluated script.
    if (script.size() > max_emit_script_bytes) {
        log::get(log::bridge)
            ->warn("emit: {} dropped, its script of {} bytes is too large for a page", log::outside_text(channel),
                   script.size());
        return;
    }
    page.eval(std::move(script));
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
