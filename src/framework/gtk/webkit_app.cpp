/*
 * Implements the GTK application: a label-keyed window table behind a mutex, a GLib main loop
 * driven by run, and exit and restart requests that end that loop. Windows are built only on the
 * main thread. run emits ready, runs setup, spins the loop unless an exit came first, emits exit,
 * and replaces the process on restart.
 */
#include "framework/gtk/webkit_app.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "framework/gtk/app_icon_pixbufs.hpp"
#include "framework/gtk/asset_scheme.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/webkit_window.hpp"
#include "runtime/fatal.hpp"
#include "runtime/log.hpp"

namespace tabro::framework::gtk {

WebkitApp::WebkitApp(AppParts parts)
    : parts_(std::move(parts)), menus_(std::make_shared<GtkMenus>(*this)), filters_(parts_.context.info.identifier),
      loop_(g_main_loop_new(nullptr, FALSE))
{
    state_.manage<Menus>(menus_);
}

WebkitApp::~WebkitApp()
{
    main_.close();
    if (main_.is_current()) {
        // window_labels returns a copy taken under the lock, so destroy, whose destroy handler
        // calls forget_window and takes that lock again, runs without it held.
        for (const auto& label : window_labels())
            if (auto window = std::static_pointer_cast<WebkitWindow>(get_window(label))) window->destroy();
    }
    g_main_loop_unref(loop_);
}

std::optional<std::string> WebkitApp::initialize_plugins()
{
    for (auto& plugin : parts_.plugins)
        if (auto error = plugin->initialize(*this)) return "plugin " + std::string(plugin->name()) + ": " + *error;
    return std::nullopt;
}

std::shared_ptr<Window> WebkitApp::get_window(std::string_view label)
{
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::string> WebkitApp::window_labels()
{
    std::lock_guard lock(windows_mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
}

WindowResult WebkitApp::create_window(WindowOptions options)
{
    if (main_.is_current()) return create_on_main(std::move(options));
    auto shared = std::make_shared<WindowOptions>(std::move(options));
    // The options sit in a shared_ptr so the posted lambda can move them out; an empty result from
    // call_on_main becomes the "in time" error below.
    auto result = runtime::call_on_main(main_, [this, shared] { return create_on_main(std::move(*shared)); });
    if (!result) return std::string("the main thread did not build the window in time");
    return std::move(*result);
}

WindowResult WebkitApp::create_on_main(WindowOptions options)
{
    if (options.label.empty()) return std::string("a window needs a label");
    // The check and the later insert take the lock separately, but create_on_main always runs on
    // the main thread, so no other insert comes between them.
    if (get_window(options.label)) return "a window labelled \"" + options.label + "\" already exists";
    auto window = std::make_shared<WebkitWindow>(*this, std::move(options));
    if (auto error = window->build()) return *error;
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(window->label(), window);
    return std::shared_ptr<Window>(window);
}

void WebkitApp::exit(int code)
{
    exit_code_.store(code);
    // run checks this flag before starting the loop, so an exit requested during the ready event
    // or setup skips the loop entirely.
    exit_requested_.store(true);
    // Queued, so a request made before the loop runs still ends it.
    main_.post([this] { g_main_loop_quit(loop_); });
}

void WebkitApp::restart()
{
    restart_requested_.store(true);
    // A restart is an exit with code 0 whose flag makes run replace the process once the loop has
    // ended.
    exit(0);
}

void WebkitApp::window_event(Window& window, WindowEvent& event)
{
    if (parts_.on_window_event) parts_.on_window_event(window, event);
}

void WebkitApp::forget_window(const std::string& label)
{
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
}

void WebkitApp::emit(RunEvent event, const RunEventHandler& handler)
{
    if (handler) handler(*this, event);
    for (auto& plugin : parts_.plugins) plugin->on_run_event(*this, event);
}

int WebkitApp::run(RunEventHandler on_run_event)
{
    try {
        emit(RunEvent::ready, on_run_event);
        if (parts_.setup) {
            if (auto error = parts_.setup(*this)) throw std::runtime_error("setup failed: " + *error);
        }
        if (!exit_requested_.load()) g_main_loop_run(loop_);
        emit(RunEvent::exit, on_run_event);
    } catch (...) {
        runtime::die_on_main_thread(std::current_exception(), "main thread");
    }
    main_.close();
    // replace_process never returns, so the return below is reached only without a restart.
    if (restart_requested_.load()) replace_process();
    return exit_code_.load();
}

void WebkitApp::replace_process()
{
    // Start again in place of this process, with the same arguments. Everything of ours that
    // another instance would need (the single-instance socket) is close-on-exec.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    // The file holds each argument ended by a NUL: "app\0--x\0" gives "app" and "--x", and a last
    // argument lacking its NUL still runs to the end.
    for (std::size_t start = 0; start < all.size();) {
        auto end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    log::flush();
    ::execv("/proc/self/exe", argv.data());
    // execv returns only on failure; the error is logged and flushed before exiting with 1.
    log::get(log::lib)->error("restart failed: {}", std::strerror(errno));
    log::flush();
    std::exit(1);
}

Backend backend()
{
    return [](AppParts parts) -> BuildResult {
        // GTK is initialized before the scheme, the icon and the app; a display that cannot be
        // opened becomes the build's error text.
        if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
        register_asset_scheme();
        set_default_window_icon();
        auto app = std::make_unique<WebkitApp>(std::move(parts));
        if (auto error = app->initialize_plugins()) return *error;
        return std::unique_ptr<Application>(std::move(app));
    };
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // One non-blocking iteration per round; when nothing was dispatched it sleeps 2 ms, so the
        // deadline is checked about every 2 ms instead of spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

}  // namespace tabro::framework::gtk
