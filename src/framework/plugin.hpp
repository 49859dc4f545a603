#pragma once
// A plugin of the framework (single instance, log, notification, dialog, opener, autostart).
// Plugins are initialized in the order they were added to the builder.

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace tabro::framework {

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;

    // Main thread, while the application is built, before the event loop runs; nothing of the
    // program's setup exists yet. An error text fails the build. A plugin may end the process
    // here (a second instance hands over and exits).
    virtual std::optional<std::string> initialize(App& app) = 0;

    // Main thread, for every run event, after the program's own run-event handler. At
    // RunEvent::exit a plugin releases what another process would need (sockets, locks);
    // file descriptors it opens should be close-on-exec, as restart() replaces the process.
    virtual void on_run_event(App& /*app*/, RunEvent /*event*/) {}
};

}  // namespace tabro::framework
