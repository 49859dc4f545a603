/*
 * Matches a parsed address against a scheme and a host rule, and expresses the same rule as
 * anchored regular expressions. matches compares the scheme, then the encoded host according to
 * the Host mode. lets_through parses the text with parse_page_url and tries each pattern.
 * url_filters builds the regex prefix from the escaped scheme and host, emitting two variants
 * because alternation is unavailable.
 */
#include "framework/address_pattern.hpp"

#include <algorithm>

#include "url/page_url.hpp"

namespace tabro::framework {
namespace {

// Backslash-escapes regex metacharacters, so "shop.test" becomes "shop\.test".
std::string escaped(std::string_view text)
{
    static constexpr std::string_view special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Characters of a host name as the engine writes it: anything up to the port, path, query or
// fragment.
constexpr std::string_view host_chars = "[^/?#@:]";

}  // namespace

bool matches(const AddressPattern& pattern, boost::urls::url_view url)
{
    if (!pattern.scheme.empty() && url.scheme() != pattern.scheme) return false;
    // With any host, the authority is not required, so an address without one passes once its
    // scheme fits.
    if (pattern.host_match == AddressPattern::Host::any) return true;
    if (!url.has_authority()) return false;
    const std::string_view host = url.encoded_host();
    const std::string& named = pattern.host;
    switch (pattern.host_match) {
    case AddressPattern::Host::exact:
        return !host.empty() && host == named;
    case AddressPattern::Host::domain:
        // With host "shop.test", "shop.test" and "a.shop.test" match but "xshop.test" does not;
        // Host::suffix below accepts that one too.
        return host == named
               || (host.size() > named.size() && host.ends_with(named) && host[host.size() - named.size() - 1] == '.');
    case AddressPattern::Host::suffix:
        return host.ends_with(named);
    case AddressPattern::Host::any:
        break;
    }
    return true;
}

bool lets_through(const std::vector<AddressPattern>& patterns, std::string_view address)
{
    // An unparsable address, or an empty pattern list, lets nothing through.
    const auto url = url::parse_page_url(address);
    return url && std::any_of(patterns.begin(), patterns.end(), [&](const AddressPattern& p) { return matches(p, *url); });
}

std::vector<std::string> url_filters(const AddressPattern& pattern)
{
    std::string start = "^" + (pattern.scheme.empty() ? std::string("[a-z][-+.a-z0-9]*") : escaped(pattern.scheme)) + ":";
    if (pattern.host_match == AddressPattern::Host::any) return {start};
    start += "//([^/?#@]*@)?";
    switch (pattern.host_match) {
    case AddressPattern::Host::exact:
        break;
    case AddressPattern::Host::domain:
        start += "(" + std::string(host_chars) + "*\\.)?";
        break;
    case AddressPattern::Host::suffix:
        start += std::string(host_chars) + "*";
        break;
    case AddressPattern::Host::any:
        break;
    }
    start += escaped(pattern.host) + "(:[0-9]+)?";
    // The host ends where the path, query or fragment starts, or with the address itself.
    return {start + "[/?#]", start + "$"};
}

}  // namespace tabro::framework
