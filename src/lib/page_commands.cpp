/*
 * Implements the four commands that answer a page's call at once on the calling thread.
 * tb_activate and tb_open_external return as soon as their required argument fails to decode, then
 * refuse callers that the trusted-origin check rejects. Each path that goes on from there ends in
 * one resolve or reject.
 */
#include "lib/page_commands.hpp"

#include "bridge/trusted_origin.hpp"
#include "config/autostart.hpp"
#include "config/start_url.hpp"
#include "framework/login_item.hpp"
#include "framework/opener.hpp"
#include "lib/services.hpp"

namespace tabro::lib {

void tb_activate(framework::App& app, const framework::Invocation& call)
{
    const auto id = call.required<std::string>("id");
    if (!id) return;
    if (auto refused = bridge::ensure_trusted_caller(*call.page())) return call.reject(*refused);

    auto& state = app_state(app);
    {
        // The lock is held while the flag changes and the file is saved, and it is released at the
        // end of this block before apply_autostart gets the settings holder.
        auto settings = state.settings.lock();
        // An unknown id is answered with null; nothing is changed or saved.
        if (*id == "keep-in-tray")
            settings->keep_in_tray = true;
        else if (*id == "order-popups")
            settings->order_popups = true;
        else if (*id == "autostart")
            settings->autostart = true;
        else
            return call.resolve(nullptr);
        // Saved even when the flag was already on: the page asked for it to be on, on disk too.
        if (auto error = config::save_settings(*state.settings_file, *settings)) return call.reject(*error);
    }
    config::apply_autostart(state.settings, *service<framework::LoginItem>(app));
    call.resolve(nullptr);
}

void tb_start_url(framework::App& app, const framework::Invocation& call)
{
    auto& state = app_state(app);
    std::string address;
    {
        auto settings = state.settings.lock();
        // The address is worked out under the lock, and the call is answered after the lock is
        // released.
        address = config::start_url(*settings, state.machine_id, app.info().version);
    }
    call.resolve(address);
}

void tb_close_window(framework::App& app, const framework::Invocation& call)
{
    const std::string label = call.page()->label();
    // Only labels that start with "popup-" pass: "popup-1" closes, while "main" is refused.
    if (!label.starts_with("popup-")) return call.reject("not a popup");
    // A window that is gone, or already closing, needs nothing more.
    if (auto window = app.get_window(label)) window->close();
    call.resolve(nullptr);
}

void tb_open_external(framework::App& app, const framework::Invocation& call)
{
    const auto url = call.required<std::string>("url");
    if (!url) return;
    if (auto refused = bridge::ensure_trusted_caller(*call.page())) return call.reject(*refused);
    if (auto error = framework::open_external_link(*service<framework::Opener>(app), *url)) return call.reject(*error);
    call.resolve(nullptr);
}

}  // namespace tabro::lib
