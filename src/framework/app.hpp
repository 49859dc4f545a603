#pragma once
// The running application as the rest of the program sees it: windows by label, the main
// thread, managed state, exit and restart. The GTK backend implements it; tests use fakes.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/managed_state.hpp"
#include "framework/window.hpp"
#include "runtime/main_thread.hpp"

namespace tabro::framework {

// Identity of the application, from the built-in configuration.
struct AppInfo {
    std::string product_name;
    std::string version;
    std::string identifier;
};

// A window, or the framework's error text when it could not be built.
using WindowResult = std::variant<std::shared_ptr<Window>, std::string>;

enum class RunEvent {
    ready,  // the loop runs; the setup step follows
    exit,   // the loop is ending (after exit() or restart()); the last event
};

class App {
public:
    virtual ~App() = default;

    virtual const AppInfo& info() const = 0;

    // The window with this label, or null. Any thread.
    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    virtual std::vector<std::string> window_labels() = 0;

    // Builds a window on the main thread (waiting for it from another thread, at most 10 s).
    // Fails when the label is empty or already in use.
    virtual WindowResult create_window(WindowOptions options) = 0;

    // Ends the event loop: the run-event handler gets RunEvent::exit, plugins release what
    // they hold, and the process exits with `code`. Any thread.
    virtual void exit(int code) = 0;
    // The same, then the program starts again in place of this process, with its arguments.
    virtual void restart() = 0;

    virtual runtime::MainThread& main_thread() = 0;
    virtual ManagedState& managed() = 0;

    // Convenience: register once / look up by type.
    template <typename T>
    bool manage(std::shared_ptr<T> value)
    {
        return managed().manage(std::move(value));
    }
    template <typename T>
    std::shared_ptr<T> state()
    {
        return managed().state<T>();
    }
};

}  // namespace tabro::framework
