#include "framework/command_channel.hpp"

namespace tabro::framework {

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
        args = nlohmann::json::parse(args_json, nullptr, false);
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
