/*
 * Builds and recognizes addresses of the application's own origin; recognition compares the parsed
 * parts, never a prefix of the text.
 */
#include "framework/local_origin.hpp"

#include <boost/url/parse.hpp>

#include "text/ascii.hpp"

namespace tabro::framework {

std::string local_url(std::string_view page)
{
    // Only one leading slash is dropped, so "/a.html" and "a.html" give the same address.
    if (!page.empty() && page.front() == '/') page.remove_prefix(1);
    std::string url;
    url.append(local_scheme).append("://").append(local_host).append("/").append(page);
    return url;
}

bool is_local_url(std::string_view url)
{
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return false;
    const auto& u = *parsed;
    return text::ascii_iequal(u.scheme(), local_scheme) && u.has_authority() && !u.has_userinfo() && !u.has_port()
           && u.host_type() == boost::urls::host_type::name && text::ascii_iequal(u.encoded_host(), local_host);
}

}  // namespace tabro::framework
