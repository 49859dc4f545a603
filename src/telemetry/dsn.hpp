#pragma once
// The crash-report service's address: scheme://<32 hex digit public key>@<host>[:port]/<project>.

#include <string>
#include <string_view>
#include <variant>

namespace tabro::telemetry {

struct Dsn {
    std::string scheme;      // "https" ("http" only for a test service on loopback)
    std::string public_key;  // 32 hex digits
    std::string host;        // with ":port" when the address gives one
    std::string project;     // digits
};

// The address, or the reason it does not parse.
std::variant<Dsn, std::string> parse_dsn(std::string_view text);

// Where envelopes go: scheme://host/api/<project>/envelope/
std::string envelope_url(const Dsn& dsn);

// The authentication header that names our client and the public key.
std::string auth_header(const Dsn& dsn, std::string_view client);

}  // namespace tabro::telemetry
