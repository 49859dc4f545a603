#include "ui/settings_window.hpp"

#include "framework/local_origin.hpp"
#include "runtime/log.hpp"
#include "url/page_url.hpp"

namespace tabro::ui {

std::span<const AllowedAddress> settings_window_addresses()
{
    // Only tabro://localhost serves our pages, so the local host counts with the local scheme.
    static const std::vector<AllowedAddress> addresses = {{{std::string(framework::local_scheme)}}, {{"about"}}};
    return addresses;
}

framework::NavigationDecision settings_navigation_filter(const std::string& url)
{
    auto parsed = url::parse_page_url(url);
    return parsed && allows(settings_window_addresses(), *parsed) ? framework::NavigationDecision::allow
                                                                  : framework::NavigationDecision::refuse;
}

void open_settings_window(framework::App& app)
{
    if (auto existing = app.get_window(settings_window_label)) {
        existing->show();
        existing->set_focus();
        return;
    }
    framework::WindowOptions options;
    options.label = settings_window_label;
    options.url = framework::local_url("settings.html");
    options.title = "Tabro settings";
    options.inner_size = {760, 780};
    options.min_inner_size = framework::Size{560, 500};
    options.on_navigation = settings_navigation_filter;
    options.allowed_top_level = patterns_of(settings_window_addresses());
    // Two requests that overlap may both get here; the framework refuses the second label,
    // so one window results and the refused build is logged.
    auto built = app.create_window(std::move(options));
    if (auto* error = std::get_if<std::string>(&built))
        log::get(log::ui)->error("settings window: {}", log::outside_text(*error));
}

}  // namespace tabro::ui
