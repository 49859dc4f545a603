#pragma once
// A kind of top-level address a window may show, said once and read two ways: by the window's
// navigation rules (matches) and by the engine, which is given the same patterns as regular
// expressions so that it can stop every other top-level load before its first request.

#include <boost/url/url_view.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tabro::framework {

struct AddressPattern {
    enum class Host {
        any,     // any host, or none
        exact,   // the host is `host`
        domain,  // the host is `host` or ends with "." followed by it
        suffix,  // the host ends with `host`
    };
    std::string scheme;  // in lower case; empty: any scheme (a host must then be named)
    Host host_match = Host::any;
    std::string host;  // in lower case, as a URL parser writes it
};

// `url` as url::parse_page_url gives it (scheme and host in lower case).
bool matches(const AddressPattern& pattern, boost::urls::url_view url);

// True when the text reads as an address (url::parse_page_url) that one of the patterns matches.
bool lets_through(const std::vector<AddressPattern>& patterns, std::string_view address);

// Regular expressions, in the subset a content rule list takes (no "|", no counted
// repetition), matching the addresses the engine writes for the pattern: each address that
// `matches` accepts matches one of them. Userinfo and a port are let through; the navigation
// rules still judge the address before the page shows.
std::vector<std::string> url_filters(const AddressPattern& pattern);

}  // namespace tabro::framework
