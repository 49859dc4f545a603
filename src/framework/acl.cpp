/*
 * Compiles URL patterns and resolves a permission manifest plus capabilities into per-command
 * grant lists, then answers one access question per call. UrlPattern splits a pattern into a
 * lowercase scheme, a lowercase host, a wildcard flag and a port, dropping the scheme's default
 * port. It then compares a parsed URL on those same normalized pieces. Acl::resolve turns each
 * capability into grants: one for the local origin when set, one per remote pattern. It files
 * those grants under every command its permissions allow or deny. Acl::allows consults the deny
 * table before the allow table.
 */
#include "framework/acl.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <stdexcept>

#include "framework/local_origin.hpp"
#include "text/ascii.hpp"

namespace tabro::framework {

namespace {

// A host written only in the plain form a URL parser leaves unchanged. Percent-escapes,
// non-ASCII and other forms that only a WHATWG parser would rewrite are never matched.
bool plain_host(std::string_view host)
{
    // Uppercase letters fail here too, so both callers lowercase the host before the check.
    if (host.empty() || host.front() == '.' || host.back() == '.') return false;
    char previous = 0;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        // A doubled dot such as "a..b" is refused, as is any character outside lowercase letters,
        // digits, '-' and '.'.
        if (!ok || (c == '.' && previous == '.')) return false;
        previous = c;
    }
    return true;
}

// For any other scheme this gives "", so an explicit port there is kept and must match exactly.
std::string_view default_port(std::string_view scheme)
{
    if (scheme == "https") return "443";
    if (scheme == "http") return "80";
    return "";
}

}  // namespace

// A page with no readable URL is neither local nor has a URL, so neither a local nor a remote
// grant can match it.
Origin Origin::of_page(std::optional<std::string> current_url)
{
    if (!current_url) return Origin{false, {}};
    if (is_local_url(*current_url)) return Origin{true, std::move(*current_url)};
    return Origin{false, std::move(*current_url)};
}

UrlPattern::UrlPattern(std::string_view source) : source_(source)
{
    auto sep = source.find("://");
    // sep == 0 is an empty scheme, as in "://host".
    if (sep == std::string_view::npos || sep == 0) throw std::invalid_argument("bad URL pattern " + source_);
    scheme_ = text::ascii_lower(source.substr(0, sep));
    std::string_view rest = source.substr(sep + 3);
    auto slash = rest.find('/');
    if (slash != std::string_view::npos) {
        // Only a bare "/" path is supported; it matches every path, like a missing one.
        if (rest.substr(slash) != "/") throw std::invalid_argument("bad URL pattern " + source_);
        rest = rest.substr(0, slash);
    }
    // The colon is searched only after the path is cut off, so a colon in the path never reads as
    // a port.
    auto colon = rest.find(':');
    if (colon != std::string_view::npos) {
        port_ = rest.substr(colon + 1);
        rest = rest.substr(0, colon);
        if (port_.empty() || !std::all_of(port_.begin(), port_.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw std::invalid_argument("bad URL pattern " + source_);
        if (port_ == default_port(scheme_)) port_.clear();
    }
    // Only a leading "*." is a wildcard; a '*' anywhere else fails plain_host.
    if (rest.starts_with("*.")) {
        wildcard_ = true;
        rest.remove_prefix(2);
    }
    host_ = text::ascii_lower(rest);
    if (!plain_host(host_)) throw std::invalid_argument("bad URL pattern " + source_);
}

bool UrlPattern::matches(std::string_view url) const
{
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return false;
    const auto& u = *parsed;
    // A URL without an authority, such as one with a "mailto:" scheme, never matches.
    if (text::ascii_lower(u.scheme()) != scheme_ || !u.has_authority()) return false;
    // Names, and dotted IPv4 for exact patterns (loopback test servers); never IPv6 or
    // future forms.
    auto type = u.host_type();
    if (type != boost::urls::host_type::name && !(type == boost::urls::host_type::ipv4 && !wildcard_))
        return false;
    // The host stays percent-encoded, so an escaped host contains '%' and is refused by
    // plain_host.
    std::string host = text::ascii_lower(u.encoded_host());
    if (!plain_host(host)) return false;

    std::string port = u.has_port() ? std::string(u.port()) : std::string();
    if (!port.empty() && port == default_port(scheme_)) port.clear();
    if (port != port_) return false;

    if (!wildcard_) return host == host_;
    // At least one label is required before the suffix. With host_ "shop.test", "a.shop.test" (11
    // > 10, '.' at index 1) matches, but "shop.test" and "xshop.test" do not.
    return host.size() > host_.size() + 1 && host.ends_with(host_) && host[host.size() - host_.size() - 1] == '.';
}

// On a mismatch after a '*', the star absorbs one more text character and matching resumes. For
// "popup-*" against "popup-2", the star is reached with mark 6, the pattern end forces t to 7, and
// the trailing-star loop leaves p at 7.
bool glob_match(std::string_view pattern, std::string_view text)
{
    // Iterative glob with backtracking to the last '*'.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Patterns are compiled per capability and may throw. A capability with no local flag and no
// remote URLs yields no grants, so its permissions add no table entries, though unknown ids still
// throw.
Acl Acl::resolve(const std::vector<Permission>& manifest, const std::vector<Capability>& capabilities)
{
    Acl acl;
    for (const auto& capability : capabilities) {
        std::vector<Grant> grants;
        if (capability.local) grants.push_back(Grant{capability.windows, capability.webviews, std::nullopt});
        for (const auto& url : capability.remote_urls)
            grants.push_back(Grant{capability.windows, capability.webviews, UrlPattern(url)});

        for (const auto& id : capability.permissions) {
            auto it = std::find_if(manifest.begin(), manifest.end(), [&](const Permission& p) { return p.id == id; });
            if (it == manifest.end()) throw std::invalid_argument("unknown permission " + id);
            for (const auto& command : it->allow)
                for (const auto& grant : grants) acl.allowed_[command].push_back(grant);
            for (const auto& command : it->deny)
                for (const auto& grant : grants) acl.denied_[command].push_back(grant);
        }
    }
    return acl;
}

// A label match on either list is enough. A local page never satisfies a remote grant, even when
// its URL would match the pattern.
bool Acl::matches(const Grant& grant, std::string_view window, std::string_view webview, const Origin& origin)
{
    bool label = std::any_of(grant.webviews.begin(), grant.webviews.end(),
                             [&](const std::string& p) { return glob_match(p, webview); })
                 || std::any_of(grant.windows.begin(), grant.windows.end(),
                                [&](const std::string& p) { return glob_match(p, window); });
    if (!label) return false;
    if (!grant.remote) return origin.local;
    return !origin.local && !origin.url.empty() && grant.remote->matches(origin.url);
}

// A matching deny from any capability outweighs every allow; a command in neither table is
// refused.
bool Acl::allows(std::string_view command, std::string_view window, std::string_view webview,
                 const Origin& origin) const
{
    auto match = [&](const auto& table) {
        auto it = table.find(command);
        if (it == table.end()) return false;
        return std::any_of(it->second.begin(), it->second.end(),
                           [&](const Grant& g) { return matches(g, window, webview, origin); });
    };
    if (match(denied_)) return false;
    return match(allowed_);
}

std::string acl_refusal(std::string_view command)
{
    std::string text = "Command ";
    text.append(command).append(" not allowed by ACL");
    return text;
}

}  // namespace tabro::framework
