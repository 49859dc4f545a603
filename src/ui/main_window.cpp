/*
 * Builds and shows the main window and provides helpers that find it again by its label. The build
 * attaches the navigation, new-window and page-load handlers, each bound to the App by address,
 * and copies the allowed patterns for the engine. It then applies any saved zoom from the shared
 * settings. Each finished page load sends "deviceOnline" with the machine id to the page.
 */
#include "ui/main_window.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "bridge/bridge_script.hpp"
#include "bridge/page_emitter.hpp"
#include "framework/local_origin.hpp"
#include "state/app_state.hpp"
#include "ui/main_navigation.hpp"

namespace tabro::ui {

bool starts_hidden(std::span<const std::string> process_args)
{
    return std::any_of(process_args.begin(), process_args.end(), [](const std::string& a) { return a == "--hidden"; });
}

std::optional<double> start_zoom(double saved)
{
    // Example: a saved 1.005 lies within 0.01 of 1.0 and leaves the default zoom; 0.9 or 1.5 is
    // applied; NaN or infinity is ignored.
    if (!std::isfinite(saved) || std::abs(saved - 1.0) <= 0.01) return std::nullopt;
    return saved;
}

std::optional<std::string> build_main_window(framework::App& app, std::span<const std::string> process_args)
{
    framework::WindowOptions options;
    options.label = main_window_label;
    options.url = framework::local_url("index.html");
    options.title = "Tabro";
    options.inner_size = {1280, 800};
    options.min_inner_size = framework::Size{900, 600};
    // Created hidden so that the maximize and show below decide whether it appears; with --hidden
    // it stays out of sight until it is focused.
    options.visible = false;
    options.init_script = bridge::render_bridge_script(app.info().version);
    // The application outlives every window, so the handlers may hold it by address.
    options.on_navigation = [app = &app](const std::string& url) { return navigation_filter(*app, url); };
    options.allowed_top_level = patterns_of(main_window_addresses());
    options.on_new_window = [app = &app](const std::string& url) { on_new_window(*app, url); };
    options.on_page_load = [app = &app](framework::Window& w, const framework::PageLoad& load) {
        on_page_load(*app, w, load);
    };

    auto built = app.create_window(std::move(options));
    if (auto* error = std::get_if<std::string>(&built)) return *error;
    auto window = std::get<std::shared_ptr<framework::Window>>(std::move(built));

    if (!starts_hidden(process_args)) {
        window->maximize();
        window->show();
    }

    if (auto state = app.state<state::AppState>()) {
        // The lock is held only for this read, so set_zoom runs without it.
        const double saved = state->settings.lock()->zoom;
        if (auto zoom = start_zoom(saved)) window->set_zoom(*zoom);
    }
    return std::nullopt;
}

void on_page_load(framework::App& app, framework::Window& window, const framework::PageLoad& load)
{
    // Earlier phases are skipped, so the event reaches only a page that has finished loading.
    if (load.phase != framework::PageLoad::Phase::finished) return;
    auto state = app.state<state::AppState>();
    if (!state) return;
    bridge::emit_to_webview(window, "deviceOnline", nlohmann::json(state->machine_id));
}

void on_second_instance(framework::App& app, const std::vector<std::string>&, const std::string&)
{
    focus_main_window(app);
}

void focus_main_window(framework::App& app)
{
    auto window = app.get_window(main_window_label);
    if (!window) return;
    // Unminimized and shown before it is focused, so a window hidden into the tray or minimized
    // comes back to the front.
    window->unminimize();
    window->show();
    window->set_focus();
}

void reload_main_window(framework::App& app)
{
    if (auto window = app.get_window(main_window_label)) window->reload();
}

}  // namespace tabro::ui
