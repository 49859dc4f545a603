#pragma once
// Assembles the application: plugins in order, the command handler, the setup step and the
// window-event handler; build() hands everything to the backend (GTK here, given by the
// program's entry), and run() drives the event loop until exit.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/acl.hpp"
#include "framework/app.hpp"
#include "framework/invocation.hpp"
#include "framework/plugin.hpp"

namespace tabro::framework {

// The application context: identity and access control, built once at start.
struct Context {
    AppInfo info;
    Acl acl;
};

// Main thread, once, after RunEvent::ready. An error text is fatal.
using SetupStep = std::function<std::optional<std::string>(App&)>;
// Main thread, for every run event.
using RunEventHandler = std::function<void(App&, RunEvent)>;

class Application : public App {
public:
    // Runs the event loop on the calling (main) thread: RunEvent::ready, the setup step, then
    // events until exit() or restart(); then RunEvent::exit. Returns the exit code (restart
    // never returns: it replaces the process).
    virtual int run(RunEventHandler on_run_event) = 0;
};

// Everything the backend needs to build the application.
struct AppParts {
    Context context;
    std::vector<std::unique_ptr<Plugin>> plugins;
    CommandHandler command_handler;
    SetupStep setup;
    WindowEventHandler on_window_event;
};

using BuildResult = std::variant<std::unique_ptr<Application>, std::string>;
using Backend = std::function<BuildResult(AppParts)>;

class AppBuilder {
public:
    explicit AppBuilder(Backend backend) : backend_(std::move(backend)) {}

    AppBuilder& plugin(std::unique_ptr<Plugin> plugin)
    {
        parts_.plugins.push_back(std::move(plugin));
        return *this;
    }
    AppBuilder& invoke_handler(CommandHandler handler)
    {
        parts_.command_handler = std::move(handler);
        return *this;
    }
    AppBuilder& setup(SetupStep step)
    {
        parts_.setup = std::move(step);
        return *this;
    }
    AppBuilder& on_window_event(WindowEventHandler handler)
    {
        parts_.on_window_event = std::move(handler);
        return *this;
    }

    // Builds the application (main thread), once; the error text is the framework's description.
    BuildResult build(Context context)
    {
        parts_.context = std::move(context);
        return backend_(std::move(parts_));
    }

private:
    Backend backend_;
    AppParts parts_;
};

}  // namespace tabro::framework
