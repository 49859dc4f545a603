#pragma once
// The one rule that decides whether a page may use the program's privileged services:
// https, and a host that is the POS domain or one of its subdomains.

#include <boost/url/url_view.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "config/builtin.hpp"
#include "framework/page.hpp"

namespace tabro::bridge {

// `url` as parse_page_url gives it. Untrusted besides: IP hosts, a trailing dot, a host that
// only ends in the domain's letters, and any host a browser would still rewrite (percent
// escapes, characters outside a-z 0-9 "-" "." "_", a numeric last label such as "127.1").
bool is_trusted_url(boost::urls::url_view url, std::string_view pos_domain = config::pos_domain);

// True when the page's current address can be read, parses and passes the rule.
bool page_is_trusted(const framework::Page& page);

// Nothing when the calling page is trusted, else the error text "not allowed" (the reason
// is not told).
std::optional<std::string> ensure_trusted_caller(const framework::Page& page);

}  // namespace tabro::bridge
