#include "bridge/dispatcher_services.hpp"

#include <stdexcept>
#include <string>

#include "bridge/page_emitter.hpp"
#include "framework/message_dialog.hpp"
#include "platform/print_spooler.hpp"
#include "runtime/runtime.hpp"

namespace tabro::bridge {

ShowMessageDialog app_message_dialog(framework::App& app)
{
    return [&app](std::string_view kind, std::string_view title, std::string_view text, std::string_view detail) {
        auto dialogs = app.state<framework::MessageDialogs>();
        if (!dialogs) return;
        framework::show_message_dialog(*dialogs, kind, std::string(title), text, detail);
    };
}

std::shared_ptr<print::PrintServices> app_print_services(framework::App& app)
{
    if (auto registered = app.state<print::PrintServices>()) return registered;

    auto state = app.state<lib::AppState>();
    auto runtime = app.state<runtime::Runtime>();
    if (!state || !runtime) throw std::logic_error("print services asked for before the application state was set up");

    // Keeps alive everything the services refer to.
    struct Bundle {
        std::shared_ptr<lib::AppState> state;
        std::shared_ptr<runtime::Runtime> runtime;
        std::shared_ptr<platform::PrintSpooler> spooler;
        print::PrintServices services;
    };
    std::shared_ptr<platform::PrintSpooler> spooler = app.state<platform::PrintSpooler>();
    if (!spooler) spooler = platform::make_print_spooler();
    auto bundle = std::make_shared<Bundle>(Bundle{
        .state = state,
        .runtime = runtime,
        .spooler = spooler,
        .services = {.state = *state,
                     .executor = runtime->executor(),
                     .blocking = runtime->blocking_pool(),
                     .spooler = *spooler},
    });
    bundle->services.emit_to_main = [&app](const std::string& channel, const nlohmann::json& payload) {
        emit_to_main([&app](std::string_view label) -> std::shared_ptr<framework::Page> { return app.get_window(label); },
                     channel, payload);
    };
    bundle->services.show_message_dialog = [show = app_message_dialog(app)](std::string kind, std::string title,
                                                                           std::string text, std::string detail) {
        show(kind, title, text, detail);
    };
    return {bundle, &bundle->services};
}

DispatcherServices app_dispatcher_services(framework::App& app, print::PrintServices& print)
{
    return DispatcherServices{
        .app = app,
        .state = print.state,
        .print = print,
        .show_message_dialog = app_message_dialog(app),
        .toggle_devtools = [](framework::Window& window) { window.open_devtools(); },
        .scan_options = {},
    };
}

}  // namespace tabro::bridge
