/*
 * Parses a page address the way a browser normalises it, before the trust rule sees it. clean_text
 * strips leading and trailing control characters and spaces and removes tabs and newlines. For
 * special schemes it also turns backslashes before any query or fragment into slashes. The text is
 * then parsed as a URI, the scheme normalised and the host letters lowercased. The port is checked
 * and a default port dropped, and a special scheme with an empty path gets "/". A parse or port
 * failure gives nothing.
 */
#include "bridge/page_url.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <string>

namespace tabro::bridge {
namespace {

char ascii_lower(char c)
{
    // Only ASCII A-Z change; bytes of other encodings pass through untouched.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return ascii_lower(c); });
    return out;
}

bool is_c0_or_space(char c)
{
    // The cast makes bytes of 0x80 and above large, so only 0x00 to 0x20 count.
    return static_cast<unsigned char>(c) <= 0x20;
}

// The schemes a browser treats as "special": backslashes and default ports apply to them.
std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::string_view scheme_of(std::string_view text)
{
    const auto colon = text.find(':');
    // No colon, or a leading one, means no scheme; the empty view then matches no default port.
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string_view scheme = text.substr(0, colon);
    const bool well_formed = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '-' || c == '.';
    });
    return well_formed ? scheme : std::string_view{};
}

std::string clean_text(std::string_view text)
{
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out += c;

    if (default_port(ascii_lower(scheme_of(out)))) {
        const auto end = out.find_first_of("?#");
        std::replace(out.begin(), end == std::string::npos ? out.end() : out.begin() + end, '\\', '/');
    }
    return out;
}

// An empty port is dropped; one that is not a number up to 65535 makes the address invalid.
bool normalise_port(boost::urls::url& url)
{
    if (!url.has_port()) return true;
    const std::string_view digits = url.port();
    if (digits.empty()) {
        url.remove_port();
        return true;
    }
    unsigned long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // The value is checked after each digit, so it never overflows: "65536" fails on its last
        // digit. Leading zeros are accepted, so "0080" reads as 80.
        if (value > 65535) return false;
    }
    // The scheme was already lowercased by normalize_scheme in parse_page_url, so https with 443
    // drops the port. Other ports are written back without leading zeros.
    const auto standard = default_port(url.scheme());
    if (standard && value == *standard)
        url.remove_port();
    else
        url.set_port_number(static_cast<std::uint16_t>(value));
    return true;
}

}  // namespace

std::optional<boost::urls::url> parse_page_url(std::string_view text)
{
    const std::string cleaned = clean_text(text);
    auto parsed = boost::urls::parse_uri(cleaned);
    if (!parsed) return std::nullopt;
    boost::urls::url url(*parsed);
    url.normalize_scheme();
    if (url.has_authority()) {
        // Only letters change; percent-escapes stay visible to the trust rule.
        url.set_encoded_host(ascii_lower(url.encoded_host()));
        if (!normalise_port(url)) return std::nullopt;
        // (Boost 1.81 writes set_encoded_path("/") on an empty path as "/./".)
        if (default_port(url.scheme()) && url.encoded_path().empty()) url.set_path_absolute(true);
    }
    return url;
}

}  // namespace tabro::bridge
