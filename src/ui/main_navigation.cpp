/*
 * Decides which top-level addresses the main window may load by parsing each with parse_page_url
 * and matching it against a fixed allow list. Anything refused, and every new-window request, is
 * passed to the system opener instead.
 */
#include "ui/main_navigation.hpp"

#include "bridge/trusted_origin.hpp"
#include "config/builtin.hpp"
#include "framework/local_origin.hpp"
#include "ui/external_links.hpp"
#include "url/page_url.hpp"

namespace tabro::ui {
namespace {

using Host = framework::AddressPattern::Host;

// The POS-domain entry passes only when bridge::is_trusted_url also accepts the address.
bool trusted(boost::urls::url_view url) { return bridge::is_trusted_url(url); }

}  // namespace

std::span<const AllowedAddress> main_window_addresses()
{
    // Our pages are served only as tabro://localhost/..., so the local host counts together
    // with the local scheme: http://localhost is some other program's page, not ours.
    static const std::vector<AllowedAddress> addresses = {
        {{"data"}},
        {{"blob"}},
        {{std::string(framework::local_scheme)}},
        {{"about"}},
        {{"https", Host::domain, std::string(config::pos_domain)}, trusted},
        {{"https", Host::suffix, std::string(config::signin_hosting_suffix)}},
        {{"https", Host::exact, std::string(config::signin_account_host)}},
        {{"https", Host::exact, std::string(config::signin_api_host)}},
    };
    return addresses;
}

framework::NavigationDecision navigation_filter(framework::App& app, const std::string& url)
{
    auto parsed = url::parse_page_url(url);
    if (parsed && allows(main_window_addresses(), *parsed)) return framework::NavigationDecision::allow;
    (void)open_external_link(app, parsed ? std::string_view(parsed->buffer()) : std::string_view(url));
    return framework::NavigationDecision::refuse;
}

void on_new_window(framework::App& app, const std::string& url)
{
    (void)open_external_link(app, url);
}

}  // namespace tabro::ui
