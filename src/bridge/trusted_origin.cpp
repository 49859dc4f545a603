/*
 * Decides whether an address may use privileged services. is_trusted_url requires https and a
 * named host of plain lowercase characters whose last label is not numeric. The host must equal
 * the POS domain or end in it after a dot. page_is_trusted reads the page's current address,
 * normalises it with parse_page_url and applies that rule; ensure_trusted_caller turns a failure
 * into a rejection text.
 */
#include "bridge/trusted_origin.hpp"

#include <algorithm>
#include <cctype>

#include "url/page_url.hpp"

namespace tabro::bridge {
namespace {

bool is_plain_host_char(char c)
{
    // There is no uppercase because callers lowercase the host first; there is no "%", so percent
    // escapes fail.
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// A browser reads a host whose last label is a number (decimal, or 0x hex) as an IPv4
// address in one of its short forms and rewrites it.
bool ends_in_number(std::string_view host)
{
    // One trailing dot is removed, so "a.1." is judged by its label "1".
    if (host.ends_with('.')) host.remove_suffix(1);
    const auto dot = host.rfind('.');
    std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
    if (last.starts_with("0x") || last.starts_with("0X")) {
        last.remove_prefix(2);
        // "0x" alone leaves an empty label, which all_of accepts, so a last label of "0x" counts
        // as a number.
        return std::all_of(last.begin(), last.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    }
    return false;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

}  // namespace

bool is_trusted_url(boost::urls::url_view url, std::string_view pos_domain)
{
    if (lower(url.scheme()) != "https") return false;
    if (!url.has_authority() || url.host_type() != boost::urls::host_type::name) return false;
    const std::string host = lower(url.encoded_host());
    if (host.empty() || !std::all_of(host.begin(), host.end(), is_plain_host_char)) return false;
    if (ends_in_number(host)) return false;
    // With domain "d", host "a.d" is longer, ends in "d" and has a dot before it, so it is
    // trusted; "ad" fails the dot check.
    if (host == pos_domain) return true;
    return host.size() > pos_domain.size() && host.ends_with(pos_domain) &&
           host[host.size() - pos_domain.size() - 1] == '.';
}

bool page_is_trusted(const framework::Page& page)
{
    const auto address = page.current_url();
    if (!address) return false;
    const auto url = url::parse_page_url(*address);
    return url && is_trusted_url(*url);
}

std::optional<std::string> ensure_trusted_caller(const framework::Page& page)
{
    if (page_is_trusted(page)) return std::nullopt;
    return "not allowed";
}

}  // namespace tabro::bridge
