/*
 * Checks parse_dsn, envelope_url, auth_header and crash_report_proxy. parse_dsn returns a variant
 * holding either a Dsn or the reason it refused the address, and the CrashClient constructor turns
 * a refusal into std::invalid_argument. The proxy test passes crash_report_proxy a getenv lambda
 * backed by a map.
 */
#include "telemetry/dsn.hpp"

#include <gtest/gtest.h>

#include <map>

#include "telemetry/crash_client.hpp"

namespace tabro::telemetry {
namespace {

// 32 hex digits in mixed letter case; public_key must keep them unchanged.
const std::string key = "0123456789abcdef0123456789ABCDEF";

TEST(Dsn, AValidAddressGivesTheEnvelopeEndpointAndTheKey)
{
    // A trailing slash after the project is accepted, and a port is kept in the endpoint, which is
    // always /api/<project>/envelope/.
    for (const auto& [text, url] : std::vector<std::pair<std::string, std::string>>{
             {"https://" + key + "@ingest.crash.example/4501", "https://ingest.crash.example/api/4501/envelope/"},
             {"https://" + key + "@ingest.crash.example/4501/", "https://ingest.crash.example/api/4501/envelope/"},
             {"http://" + key + "@127.0.0.1:8123/7", "http://127.0.0.1:8123/api/7/envelope/"},
         }) {
        auto parsed = parse_dsn(text);
        // On failure the message shows the refusal reason held in the variant.
        ASSERT_TRUE(std::holds_alternative<Dsn>(parsed)) << text << ": " << std::get<std::string>(parsed);
        const auto& dsn = std::get<Dsn>(parsed);
        EXPECT_EQ(envelope_url(dsn), url);
        EXPECT_EQ(dsn.public_key, key);
        EXPECT_NE(auth_header(dsn, "c/1").find("sentry_key=" + key), std::string::npos);
    }
}

TEST(Dsn, AnAddressThatDoesNotParseIsRefusedWithItsReason)
{
    // Refused in turn: no scheme, ftp scheme, no key, a 4-character key, 32 characters ending in
    // the non-hex 'g', empty host, no project, empty project, non-numeric project, port above
    // 65535, empty port, and a host containing a space.
    for (const std::string& text : std::vector<std::string>{
             "not an address",
             "ftp://" + key + "@h.example/1",
             "https://h.example/1",
             "https://0123@h.example/1",
             "https://" + key.substr(0, 31) + "g@h.example/1",
             "https://" + key + "@/1",
             "https://" + key + "@h.example",
             "https://" + key + "@h.example/",
             "https://" + key + "@h.example/abc",
             "https://" + key + "@h.example:99999/1",
             "https://" + key + "@h.example:/1",
             "https://" + key + "@h ex.example/1",
         }) {
        auto parsed = parse_dsn(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        EXPECT_FALSE(std::get<std::string>(parsed).empty());
    }
    try {
        CrashClient client({.dsn = "https://h.example/1"});
        FAIL() << "an invalid address started a client";
    } catch (const std::invalid_argument& e) {
        // The exception text is the fixed prefix followed by parse_dsn's reason.
        EXPECT_EQ(std::string(e.what()), "invalid value for DSN: missing public key");
    }
}

TEST(CrashProxy, OnlyTheClientsOwnVariablesInTheirOrder)
{
    struct Case {
        std::map<std::string, std::string> env;
        std::string https, http;
    };
    // The upper-case variable wins over the lower-case one. https falls back to the http variables
    // when neither https variable is set, and ALL_PROXY is never read.
    const std::vector<Case> cases = {
        {{}, "", ""},
        {{{"HTTPS_PROXY", "hs"}, {"https_proxy", "ls"}, {"HTTP_PROXY", "h"}}, "hs", "h"},
        {{{"https_proxy", "ls"}, {"http_proxy", "l"}}, "ls", "l"},
        {{{"HTTP_PROXY", "h"}, {"http_proxy", "l"}}, "h", "h"},
        {{{"http_proxy", "l"}}, "l", "l"},
        {{{"ALL_PROXY", "a"}, {"all_proxy", "a"}}, "", ""},
    };
    for (const auto& c : cases) {
        // Unset names give nullptr, as std::getenv does.
        auto getenv = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(crash_report_proxy("https", getenv), c.https);
        EXPECT_EQ(crash_report_proxy("http", getenv), c.http);
    }
}

}  // namespace
}  // namespace tabro::telemetry
