#include "framework/opener.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <array>

namespace tabro::framework {
namespace {

constexpr std::array<std::string_view, 5> accepted_schemes = {"http", "https", "mailto", "tel", "whatsapp"};

// The written-back form a browser would show for web addresses: scheme and host in lower case,
// no default port, "/" for an empty path. Other schemes keep their text after the scheme.
void normalise(boost::urls::url& url)
{
    url.normalize_scheme();
    const bool http = url.scheme() == "http";
    const bool https = url.scheme() == "https";
    if (!http && !https) return;
    url.normalize_authority();
    if (url.has_port() && (url.port().empty() || (http && url.port() == "80") || (https && url.port() == "443")))
        url.remove_port();
    if (url.has_authority() && url.encoded_path().empty()) url.set_path_absolute(true);
}

}  // namespace

std::optional<std::string> open_external_link(Opener& opener, std::string_view address)
{
    auto parsed = boost::urls::parse_uri(address);
    if (!parsed) return parsed.error().message();
    boost::urls::url url(*parsed);
    normalise(url);
    bool accepted = false;
    for (auto scheme : accepted_schemes) accepted = accepted || url.scheme() == scheme;
    if (!accepted) return "unsupported link";
    return opener.open(std::string(url.buffer()));
}

}  // namespace tabro::framework
