/*
 * Opens order pop-up windows on https addresses and decides where each pop-up may navigate.
 * open_order_popup parses the address, takes a fresh popup-<n> label from AppState's counter and
 * gives the window popup_navigation_policy, bound to the pop-up's host and label. The policy keeps
 * the pop-up on that host and on data, blob and about addresses. It loads a trusted address in the
 * main window and closes the pop-up through close_later, and passes anything else to
 * open_external_link.
 */
#include "ui/order_popup.hpp"

#include <algorithm>
#include <cmath>

#include "bridge/bridge_script.hpp"
#include "bridge/trusted_origin.hpp"
#include "state/app_state.hpp"
#include "runtime/log.hpp"
#include "runtime/runtime.hpp"
#include "ui/external_links.hpp"
#include "ui/main_navigation.hpp"
#include "ui/main_window.hpp"
#include "url/page_url.hpp"

namespace tabro::ui {
namespace {

double clamp_size(double value, double low, double high)
{
    // std::clamp cannot order a NaN, so it is caught first; popup_size(NaN, 5000) gives 240 by
    // 1200.
    if (std::isnan(value)) return low;  // no size at all: the smallest window
    return std::clamp(value, low, high);
}

// Never from inside the pop-up's own handler: the close goes through a task, or, when no run
// time is registered, through the main thread's queue, after the handler has returned.
void close_later(framework::App& app, const std::string& label)
{
    // With a registered runtime, the close runs as close_window_task on its executor, named after
    // the label.
    if (auto runtime = app.state<runtime::Runtime>()) {
        runtime::spawn(runtime->executor(), close_window_task(app, label), "close " + label);
        return;
    }
    // The label is looked up again when the task runs, so a window that is already gone is
    // skipped; app is captured by reference and must outlive the posted task.
    app.main_thread().post([&app, label] {
        if (auto window = app.get_window(label)) window->close();
    });
}

}  // namespace

framework::Size popup_size(double width, double height)
{
    return {clamp_size(width, 240, 1600), clamp_size(height, 200, 1200)};
}

void open_order_popup(framework::App& app, std::string title, std::string url, double width, double height,
                      bool on_top)
{
    auto parsed = url::parse_page_url(url);
    if (!parsed) return;
    if (parsed->scheme() != "https") {
        log::get(log::ui)->warn("popup: ignored non-https url");
        return;
    }
    auto state = app.state<state::AppState>();
    if (!state) return;
    // fetch_add returns the value before the increment, so each call gets its own number and
    // label, even across threads.
    const std::uint32_t number = state->next_popup_id.fetch_add(1);
    const std::string label = popup_label_prefix + std::to_string(number);

    framework::WindowOptions options;
    options.label = label;
    options.url = std::string(parsed->buffer());
    options.title = std::move(title);
    options.inner_size = popup_size(width, height);
    options.always_on_top = on_top;
    options.init_script = bridge::render_bridge_script(app.info().version);
    // The host comes from the normalised address, so it is lower case, as the policy's host
    // comparison sees it.
    const std::string home(parsed->encoded_host());
    // The handler keeps a pointer to app, so the App has to outlive the window.
    options.on_navigation = [app = &app, home, label](const std::string& to) {
        return popup_navigation_policy(*app, home, label, to);
    };
    options.allowed_top_level = patterns_of(popup_addresses(home));
    options.on_new_window = [app = &app](const std::string& to) { on_new_window(*app, to); };

    auto built = app.create_window(std::move(options));
    // A failed build is only logged; the counter has already moved on, so that number is not used
    // again.
    if (auto* error = std::get_if<std::string>(&built)) log::get(log::ui)->warn("popup: {}", log::outside_text(*error));
}

std::vector<AllowedAddress> popup_addresses(const std::string& home_host)
{
    // Scheme and port are not compared: the pop-up may move to plain http on its own host.
    return {{{"", framework::AddressPattern::Host::exact, home_host}}, {{"data"}}, {{"blob"}}, {{"about"}}};
}

framework::NavigationDecision popup_navigation_policy(framework::App& app, const std::string& home_host,
                                                      const std::string& label, const std::string& url)
{
    auto parsed = url::parse_page_url(url);
    // Text that does not parse as an address is still handed to open_external_link as it came, and
    // refused here.
    if (!parsed) {
        (void)open_external_link(app, url);
        return framework::NavigationDecision::refuse;
    }
    if (allows(popup_addresses(home_host), *parsed)) return framework::NavigationDecision::allow;
    const std::string text(parsed->buffer());
    // A trusted address leaves the pop-up: the main window loads it and comes to the front, and
    // the pop-up closes after this handler has returned.
    if (bridge::is_trusted_url(*parsed)) {
        if (auto main = app.get_window(main_window_label)) main->navigate(text);
        focus_main_window(app);
        close_later(app, label);
        return framework::NavigationDecision::refuse;
    }
    (void)open_external_link(app, text);
    return framework::NavigationDecision::refuse;
}

// Nothing is awaited, so the close happens as soon as the executor runs the coroutine.
boost::asio::awaitable<void> close_window_task(framework::App& app, std::string label)
{
    if (auto window = app.get_window(label)) window->close();
    co_return;
}

}  // namespace tabro::ui
