#include "ui/main_navigation.hpp"

#include "bridge/trusted_origin.hpp"
#include "config/builtin.hpp"
#include "framework/local_origin.hpp"
#include "ui/external_links.hpp"
#include "url/page_url.hpp"

namespace tabro::ui {
namespace {

bool allowed_in_main(const boost::urls::url& url)
{
    const std::string_view scheme = url.scheme();
    const std::string_view host = url.encoded_host();
    if (scheme == "data" || scheme == "blob" || scheme == "about") return true;
    if (scheme == framework::local_scheme) return true;
    // Our pages are served only as tabro://localhost/..., so the local host counts together
    // with the local scheme: http://localhost is some other program's page, not ours.
    if (framework::is_local_url(url.buffer())) return true;
    if (bridge::is_trusted_url(url)) return true;
    if (scheme != "https") return false;
    return host.ends_with(config::signin_hosting_suffix) || host == config::signin_account_host ||
           host == config::signin_api_host;
}

}  // namespace

framework::NavigationDecision navigation_filter(framework::App& app, const std::string& url)
{
    auto parsed = url::parse_page_url(url);
    if (parsed && allowed_in_main(*parsed)) return framework::NavigationDecision::allow;
    (void)open_external_link(app, parsed ? std::string_view(parsed->buffer()) : std::string_view(url));
    return framework::NavigationDecision::refuse;
}

void on_new_window(framework::App& app, const std::string& url)
{
    (void)open_external_link(app, url);
}

}  // namespace tabro::ui
