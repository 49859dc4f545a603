#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "config/builtin.hpp"
#include "framework/xdg_autostart.hpp"
#include "lib/command_handler.hpp"
#include "lib/context_thread.hpp"
#include "lib/crash_reporting.hpp"
#include "lib/plugins.hpp"
#include "lib/setup.hpp"
#include "runtime/fatal.hpp"
#include "runtime/log.hpp"
#include "runtime/runtime.hpp"
#include "ui/main_window.hpp"
#include "ui/main_window_close.hpp"

namespace tabro::lib {
namespace {

// The handlers are handed to the builder before the application exists; they reach it
// through this once it is built (and before the event loop can call them).
struct Late {
    framework::App* app = nullptr;
    framework::CommandHandler handler;
};

// A fatal error of the start: said on standard error too, as the log may not exist yet.
[[noreturn]] void fail(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    runtime::die_on_main_thread(std::make_exception_ptr(std::runtime_error(text)), "start");
}

[[noreturn]] void run_guarded(Platform& platform, std::vector<std::string>& args, CrashReporting& crash_reporting)
{
    auto late = std::make_shared<Late>();

    framework::AppBuilder builder(platform.backend);
    builder
        .plugin(std::make_unique<SingleInstancePlugin>(
            args,
            [](framework::App& app, const framework::HandOver& hand_over) {
                ui::on_second_instance(app, hand_over.args, hand_over.working_dir);
            }))
        .plugin(std::make_unique<LogPlugin>())
        .plugin(std::make_unique<ServicePlugin<framework::Notifier>>("notification", platform.notifier))
        .plugin(std::make_unique<ServicePlugin<framework::MessageDialogs>>("dialog", platform.dialogs))
        .plugin(std::make_unique<ServicePlugin<framework::Opener>>("opener", platform.opener))
        .plugin(std::make_unique<ServicePlugin<framework::LoginItem>>("autostart", [](framework::App& app) {
            return std::make_shared<framework::XdgAutostart>(framework::XdgAutostart::for_running_program(
                app.info().identifier, app.info().product_name, {"--hidden"}));
        }));
    builder.invoke_handler([late](framework::Invocation call) { return late->handler(std::move(call)); });
    builder.setup([&args, &crash_reporting](framework::App& app) -> std::optional<std::string> {
        if (auto error = setup(app, args, crash_reporting))
            throw std::runtime_error("Failed to setup app: error encountered during setup hook: " + *error);
        return std::nullopt;
    });
    builder.on_window_event([late](framework::Window& window, framework::WindowEvent& event) {
        ui::on_window_event(*late->app, window, event);
    });

    auto context = build_context_on_thread(generate_context);
    if (auto* failure = std::get_if<ContextFailure>(&context)) {
        if (failure->kind == ContextFailure::Kind::thread_not_started)
            fail("unable to create thread with 8MiB stack");
        std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                     failure->text.c_str());
        std::fflush(stderr);
        std::_Exit(101);
    }

    auto built = builder.build(std::get<framework::Context>(std::move(context)));
    if (auto* error = std::get_if<std::string>(&built)) fail("error while building Tabro: " + *error);
    auto app = std::move(std::get<std::unique_ptr<framework::Application>>(built));

    late->app = app.get();
    late->handler = make_invoke_handler(*app);
    app->manage<runtime::Runtime>(std::make_shared<runtime::Runtime>());

    const int code = app->run([&crash_reporting](framework::App&, framework::RunEvent event) {
        if (event == framework::RunEvent::exit) crash_reporting.close();
    });
    // Tasks end with the process: a print job or a printer lookup still running must not hold
    // up the exit the user asked for, so nothing is joined or torn down.
    log::flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

void run(Platform platform, std::vector<std::string> args)
{
    runtime::install_terminate_handler();
    // Held outside the guard below, so a fatal error is captured before the client closes.
    std::unique_ptr<CrashReporting> crash_reporting;
    try {
        crash_reporting = std::make_unique<CrashReporting>(config::crash_dsn);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    try {
        run_guarded(platform, args, *crash_reporting);
    } catch (...) {
        runtime::die_on_main_thread(std::current_exception(), "main thread");
    }
}

}  // namespace tabro::lib
