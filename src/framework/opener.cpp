#include "framework/opener.hpp"

#include <boost/url/url.hpp>

#include <algorithm>
#include <array>

#include "url/page_url.hpp"

namespace tabro::framework {
namespace {

constexpr std::array<std::string_view, 5> accepted_schemes = {"http", "https", "mailto", "tel", "whatsapp"};

// Characters a browser never lets into a host, even percent-encoded (the address reader
// percent-encodes a blank typed into a host rather than refusing it).
bool has_forbidden_host_char(const boost::urls::url& url)
{
    if (!url.has_authority() || url.host_type() != boost::urls::host_type::name) return false;
    const std::string host = url.host();
    return std::any_of(host.begin(), host.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F || std::string_view(" #%/:<>?@[\\]^|").find(c) != std::string_view::npos;
    });
}

}  // namespace

std::optional<std::string> open_external_link(Opener& opener, std::string_view address)
{
    // Read as a browser reads an address typed or linked: outer blanks trimmed, blanks and
    // non-ASCII characters percent-encoded. The opener gets one address, never a command line.
    auto read = url::read_page_url(address);
    if (auto* error = std::get_if<std::string>(&read)) return *error;
    const auto& link = std::get<boost::urls::url>(read);
    if (std::find(accepted_schemes.begin(), accepted_schemes.end(), link.scheme()) == accepted_schemes.end())
        return "unsupported link";
    if (has_forbidden_host_char(link)) return "invalid host";
    return opener.open(std::string(link.buffer()));
}

}  // namespace tabro::framework
