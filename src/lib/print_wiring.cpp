/*
 * Builds the printing callbacks from the registered application state and runtime. It uses a
 * registered print spooler when there is one and makes a platform spooler otherwise. The state,
 * runtime, spooler and services share one heap bundle, so the references inside the services stay
 * valid while the returned pointer lives. The callbacks capture app by reference, so app must
 * outlive the services.
 */
#include "lib/print_wiring.hpp"

#include <stdexcept>
#include <string>

#include "bridge/page_emitter.hpp"
#include "state/app_state.hpp"
#include "platform/print_spooler.hpp"
#include "runtime/runtime.hpp"
#include "telemetry/remote_log.hpp"
#include "telemetry/telemetry_events.hpp"
#include "ui/message_dialog.hpp"

namespace tabro::lib {

std::shared_ptr<print::PrintServices> make_print_services(framework::App& app)
{
    auto state = app.state<state::AppState>();
    auto runtime = app.state<runtime::Runtime>();
    if (!state || !runtime) throw std::logic_error("print services asked for before the application state was set up");

    // Keeps alive everything the services refer to.
    struct Bundle {
        std::shared_ptr<state::AppState> state;
        std::shared_ptr<runtime::Runtime> runtime;
        std::shared_ptr<platform::PrintSpooler> spooler;
        print::PrintServices services;
    };
    std::shared_ptr<platform::PrintSpooler> spooler = app.state<platform::PrintSpooler>();
    // Only a spooler made here belongs to the bundle alone; a registered one is shared with the
    // application state.
    if (!spooler) spooler = platform::make_print_spooler();
    // The executor, the one-thread executor and the blocking pool are taken from the runtime that
    // the bundle keeps alive.
    auto bundle = std::make_shared<Bundle>(Bundle{
        .state = state,
        .runtime = runtime,
        .spooler = spooler,
        .services = {.state = *state,
                     .executor = runtime->executor(),
                     .one_thread = runtime->one_thread(),
                     .blocking = runtime->blocking_pool(),
                     .spooler = *spooler},
    });
    // Each emit looks the window up by label through app, so windows opened or closed later are
    // found or skipped at the time of the emit.
    bundle->services.emit_to_main = [&app](const std::string& channel, const nlohmann::json& payload) {
        bridge::emit_to_main(
            [&app](std::string_view label) -> std::shared_ptr<framework::Page> { return app.get_window(label); },
            channel, payload);
    };
    bundle->services.show_message_dialog = [&app](std::string kind, std::string title, std::string text,
                                                  std::string detail) {
        ui::show_message_dialog(app, kind, title, text, detail);
    };
    // A state built without an HTTP client (a test's) has nowhere to post from.
    if (auto client = state->http_client)
        bundle->services.post_remote_log = [client](nlohmann::json record) {
            telemetry::post_remote_log(*client, record);
        };
    bundle->services.record_telemetry_event = telemetry::record_telemetry_event;
    // This is the aliasing constructor: the pointer is to the services, while the bundle is what
    // stays owned.
    return {bundle, &bundle->services};
}

}  // namespace tabro::lib
