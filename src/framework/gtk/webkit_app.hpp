/*
 * Declares WebkitApp, the Application on GTK, plus accessors its windows use on the main thread.
 * It owns the window table with its mutex, the GLib loop, and atomic flags that exit and restart
 * set from any thread and run reads.
 */
#pragma once
// The application on GTK: the window table, the main loop, run events and exit/restart.

#include <glib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "framework/app_builder.hpp"
#include "framework/gtk/glib_main_thread.hpp"
#include "framework/gtk/gtk_menus.hpp"
#include "framework/gtk/top_level_filter.hpp"

namespace tabro::framework::gtk {

// Forward declared: the table holds it by shared_ptr, so its full type is needed only in the
// source.
class WebkitWindow;

class WebkitApp final : public Application {
public:
    explicit WebkitApp(AppParts parts);
    ~WebkitApp() override;

    // Main thread: plugins in order; an error text fails the build.
    std::optional<std::string> initialize_plugins();

    const AppInfo& info() const override { return parts_.context.info; }
    std::shared_ptr<Window> get_window(std::string_view label) override;
    std::vector<std::string> window_labels() override;
    WindowResult create_window(WindowOptions options) override;
    void exit(int code) override;
    void restart() override;
    runtime::MainThread& main_thread() override { return main_; }
    ManagedState& managed() override { return state_; }
    int run(RunEventHandler on_run_event) override;

    // For the windows (main thread).
    const Acl& acl() const { return parts_.context.acl; }
    const CommandHandler& command_handler() const { return parts_.command_handler; }
    void window_event(Window& window, WindowEvent& event);
    void forget_window(const std::string& label);
    GlibMainThread& glib_main() { return main_; }
    GtkMenus& menus() { return *menus_; }
    TopLevelFilters& top_level_filters() { return filters_; }

private:
    WindowResult create_on_main(WindowOptions options);
    void emit(RunEvent event, const RunEventHandler& handler);
    [[noreturn]] void replace_process();

    AppParts parts_;
    GlibMainThread main_;
    ManagedState state_;
    std::shared_ptr<GtkMenus> menus_;
    // Built from parts_.context.info.identifier in the constructor, so parts_ must stay declared
    // above this member.
    TopLevelFilters filters_;
    std::mutex windows_mutex_;
    // std::less<> lets get_window look up a label given as string_view without building a string.
    std::map<std::string, std::shared_ptr<WebkitWindow>, std::less<>> windows_;
    // Created in the constructor and unreferenced in the destructor.
    GMainLoop* loop_ = nullptr;
    std::atomic<bool> exit_requested_{false};
    std::atomic<bool> restart_requested_{false};
    std::atomic<int> exit_code_{0};
};

}  // namespace tabro::framework::gtk
