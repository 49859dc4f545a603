#include "url/page_url.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <string>

#include "text/ascii.hpp"

namespace tabro::url {
namespace {

bool is_c0_or_space(char c)
{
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
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string_view scheme = text.substr(0, colon);
    const bool well_formed = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '-' || c == '.';
    });
    return well_formed ? scheme : std::string_view{};
}

// A browser percent-encodes these in a path, query or fragment where RFC 3986 refuses them
// (and keeps a "%" that starts no escape); in a host they stay visible as "%" to the trust
// rule, which refuses such a host.
std::string percent_encode_loose_bytes(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    static constexpr std::string_view refused = " \"<>\\^`{|}";
    const auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool escape_start = b == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]);
        const bool encode = b < 0x20 || b >= 0x7F || refused.find(static_cast<char>(b)) != std::string_view::npos ||
                            (b == '%' && !escape_start);
        if (encode) {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

std::string clean_text(std::string_view text)
{
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out += c;

    if (default_port(text::ascii_lower(scheme_of(out)))) {
        const auto end = out.find_first_of("?#");
        std::replace(out.begin(), end == std::string::npos ? out.end() : out.begin() + end, '\\', '/');
    }
    return percent_encode_loose_bytes(out);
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
        if (value > 65535) return false;
    }
    const auto standard = default_port(url.scheme());
    if (standard && value == *standard)
        url.remove_port();
    else
        url.set_port_number(static_cast<std::uint16_t>(value));
    return true;
}

// Boost.URL 1.81 stops reading a port at the first non-digit and takes the rest for the
// path ("https://a.example:1x.evil/" gives host "a.example", path "x.evil/"); a browser
// refuses such an address, and so do we: after an authority the path starts with "/".
bool authority_read_whole(const boost::urls::url_view& url)
{
    const auto path = url.encoded_path();
    return path.empty() || path.front() == '/';
}

}  // namespace

bool normalise_page_url(boost::urls::url& url)
try {
    url.normalize_scheme();
    if (url.has_authority()) {
        if (!authority_read_whole(url)) return false;
        // Only letters change; percent-escapes stay visible to the trust rule.
        url.set_encoded_host(text::ascii_lower(url.encoded_host()));
        if (!normalise_port(url)) return false;
        // (Boost 1.81 writes set_encoded_path("/") on an empty path as "/./".)
        if (default_port(url.scheme()) && url.encoded_path().empty()) url.set_path_absolute(true);
    }
    return true;
} catch (const std::exception&) {
    // A setter refusing a part it was handed back: not an address we can reason about.
    return false;
}

std::variant<boost::urls::url, std::string> read_page_url(std::string_view text)
try {
    const std::string cleaned = clean_text(text);
    auto parsed = boost::urls::parse_uri(cleaned);
    if (!parsed) return parsed.error().message();
    boost::urls::url url(*parsed);
    if (!normalise_page_url(url)) return std::string("invalid port");
    return url;
} catch (const std::exception& e) {
    return std::string(e.what());
}

std::optional<boost::urls::url> parse_page_url(std::string_view text)
{
    auto read = read_page_url(text);
    if (auto* url = std::get_if<boost::urls::url>(&read)) return std::move(*url);
    return std::nullopt;
}

}  // namespace tabro::url
