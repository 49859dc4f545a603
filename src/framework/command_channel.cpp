#include "framework/command_channel.hpp"

#include <charconv>
#include <optional>
#include <string>

#include "text/outside_json.hpp"

namespace tabro::framework {
namespace {

// The code unit of a "\uXXXX" escape at `at`, or -1.
long escaped_unit(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    unsigned unit = 0;
    const char* digits = text.data() + at + 2;
    const auto [end, ec] = std::from_chars(digits, digits + 4, unit, 16);
    return ec == std::errc{} && end == digits + 4 ? static_cast<long>(unit) : -1;
}

bool is_high_surrogate(long unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(long unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A page's strings are UTF-16 and may hold a lone surrogate, which its JSON text carries as an
// escape ("\ud800") that no JSON reader takes. Each is read as U+FFFD, as the page's own text
// encoders send it. Nothing when the text holds none.
std::optional<std::string> with_lone_surrogates_replaced(std::string_view text)
{
    std::string out;
    bool replaced = false;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            const long unit = escaped_unit(text, i);
            if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, i + 6))) {
                out.append(text.substr(i, 12));
                i += 12;
            } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
                out.append("\\ufffd");
                replaced = true;
                i += 6;
            } else {
                // Any other escape, "\\" included, is copied whole so its second character
                // never starts one.
                out.append(text.substr(i, 2));
                i += 2;
            }
        } else {
            out += text[i++];
        }
    }
    if (!replaced) return std::nullopt;
    return out;
}

}  // namespace

void dispatch_call(const Acl& acl, const CommandHandler& handler, std::shared_ptr<Page> page,
                   std::string_view command, std::string_view args_json, Responder responder)
{
    std::string label = page ? page->label() : std::string();
    Origin origin = Origin::of_page(page ? page->current_url() : std::nullopt);
    // One webview per window: the webview carries the window's label.
    if (!page || !acl.allows(command, label, label, origin)) {
        responder(Reply{false, acl_refusal(command)});
        return;
    }

    nlohmann::json args = nlohmann::json::object();
    if (!args_json.empty()) {
        // Too deep to copy safely counts as not JSON.
        args = text::parse_outside_json(args_json, text::max_page_json_depth);
        if (args.is_discarded())
            if (auto repaired = with_lone_surrogates_replaced(args_json))
                args = text::parse_outside_json(*repaired, text::max_page_json_depth);
        if (args.is_discarded() || !(args.is_object() || args.is_null())) {
            responder(Reply{false, "invalid args for command `" + std::string(command)
                                       + "`: expected an object of named arguments"});
            return;
        }
        if (args.is_null()) args = nlohmann::json::object();
    }

    Invocation call(std::string(command), std::move(args), std::move(page), std::move(responder));
    if (!handler || !handler(call)) call.reject(command_not_found(command));
}

}  // namespace tabro::framework
