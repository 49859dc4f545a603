#include "framework/opener.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <array>

#include "url/page_url.hpp"

namespace tabro::framework {
namespace {

constexpr std::array<std::string_view, 5> accepted_schemes = {"http", "https", "mailto", "tel", "whatsapp"};

}  // namespace

std::optional<std::string> open_external_link(Opener& opener, std::string_view address)
{
    // Strict RFC 3986 first, without the browser-like clean-up of page addresses: a link with
    // blanks or quotes in it is refused here, never repaired and handed on.
    auto parsed = boost::urls::parse_uri(address);
    if (!parsed) return parsed.error().message();
    boost::urls::url link(*parsed);
    link.normalize_scheme();
    bool accepted = false;
    for (auto scheme : accepted_schemes) accepted = accepted || link.scheme() == scheme;
    if (!accepted) return "unsupported link";
    // Written back the way the page addresses are: a port past 65535, or one that runs into
    // the host name, is refused as a browser would.
    if (!url::normalise_page_url(link)) return "invalid link";
    return opener.open(std::string(link.buffer()));
}

}  // namespace tabro::framework
