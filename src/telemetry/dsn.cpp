/*
 * Parses the crash-report address into its four parts, checking each one as it cuts the text from
 * front to back, and builds the envelope URL and the authentication header from a parsed Dsn.
 * parse_dsn stops at the first problem it meets and returns that reason as a string instead of a
 * Dsn. The two builders only join the stored parts with fixed text.
 */
#include "telemetry/dsn.hpp"

#include <algorithm>

namespace tabro::telemetry {
namespace {

bool all_of(std::string_view s, bool (*pred)(char))
{
    return std::all_of(s.begin(), s.end(), pred);
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_host_char(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

}  // namespace

std::variant<Dsn, std::string> parse_dsn(std::string_view text)
{
    Dsn dsn;
    const auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return std::string("relative URL without a base");
    dsn.scheme = std::string(text.substr(0, scheme_end));
    if (dsn.scheme != "https" && dsn.scheme != "http") return "unsupported scheme " + dsn.scheme;
    std::string_view rest = text.substr(scheme_end + 3);

    const auto at = rest.find('@');
    const auto slash = rest.find('/');
    if (at == std::string_view::npos || (slash != std::string_view::npos && slash < at))
        return std::string("missing public key");
    dsn.public_key = std::string(rest.substr(0, at));
    if (dsn.public_key.size() != 32 || !all_of(dsn.public_key, is_hex)) return std::string("invalid public key");
    rest.remove_prefix(at + 1);

    const auto path = rest.find('/');
    if (path == std::string_view::npos) return std::string("missing project id");
    std::string_view authority = rest.substr(0, path);
    std::string_view host = authority;
    // rfind takes the last colon, so "example.com:8443" gives port "8443" and host "example.com".
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        const auto port = authority.substr(colon + 1);
        // The length check runs before stoul, so at most five digits reach it and it cannot
        // overflow; "99999" passes the length test and is refused by the 65535 bound.
        if (port.empty() || port.size() > 5 || !all_of(port, is_digit) || std::stoul(std::string(port)) > 65535)
            return std::string("invalid port number");
        host = authority.substr(0, colon);
    }
    if (host.empty() || !all_of(host, is_host_char)) return std::string("invalid host");
    // The stored host keeps its ":port" suffix; only the part before the colon was checked against
    // the host characters.
    dsn.host = std::string(authority);

    std::string_view project = rest.substr(path + 1);
    // One trailing slash is allowed: ".../42/" gives "42", while ".../42//" leaves "42/" and is
    // refused.
    if (project.ends_with('/')) project.remove_suffix(1);
    if (project.empty() || !all_of(project, is_digit)) return std::string("invalid project id");
    dsn.project = std::string(project);
    return dsn;
}

std::string envelope_url(const Dsn& dsn)
{
    return dsn.scheme + "://" + dsn.host + "/api/" + dsn.project + "/envelope/";
}

std::string auth_header(const Dsn& dsn, std::string_view client)
{
    return "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=" + std::string(client) +
           ", sentry_key=" + dsn.public_key;
}

}  // namespace tabro::telemetry
