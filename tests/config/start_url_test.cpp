/*
 * Checks how start_url picks the page to open from the pos setting, matched exactly. "beta" gives
 * beta_url. "custom" gives the normalised custom address when parse_custom_url accepts it, and
 * beta_url when it does not. The other values tried, "Beta" and "custom " among them, give the
 * launch address with a form-encoded query.
 */
#include "config/start_url.hpp"

#include <gtest/gtest.h>

#include "config/builtin.hpp"

using namespace tabro::config;

namespace {

const std::string machine_id = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string launch_with(std::string_view shell, std::string_view version, std::string_view id)
{
    // Builds the expected launch address, with its query keys in the order start_url must write
    // them; callers pass values that are already encoded.
    return std::string(launch_url) + "?electron=28&shell=" + std::string(shell) + "&version=" + std::string(version) +
           "&machineId=" + std::string(id);
}

}  // namespace

TEST(StartUrl, ChoosesTheAddressBySetting)
{
    const std::string beta(beta_url);
    const std::string launch = launch_with(shell_word, "3.1.1", machine_id);
    struct Case {
        const char* pos;
        const char* custom_url;
        std::string expected;
    };
    // Accepted custom addresses are https on the rows' domain or its subdomains. They are trimmed
    // of blanks, U+00A0 included, with scheme and host lowercased, port 443 dropped, a trailing
    // slash added after a bare host, and the path's case kept. Plain http, a look-alike host, a
    // missing scheme or a space in the host falls back to beta_url.
    const Case cases[] = {
        {"beta", "https://shop.tabropos.example/", beta},
        {"custom", "https://shop.tabropos.example", "https://shop.tabropos.example/"},
        {"custom", "https://tabropos.example/pos?x=1#top", "https://tabropos.example/pos?x=1#top"},
        {"custom", " \u00a0https://shop.tabropos.example/a \n", "https://shop.tabropos.example/a"},
        {"custom", "HTTPS://Shop.TabroPOS.Example:443/A", "https://shop.tabropos.example/A"},
        {"custom", "https://shop.tabropos.example:8443", "https://shop.tabropos.example:8443/"},
        {"custom", "http://shop.tabropos.example/", beta},
        {"custom", "https://shop.other.example/", beta},
        {"custom", "https://eviltabropos.example/", beta},
        {"custom", "https://tabropos.example.evil.example/", beta},
        {"custom", "shop.tabropos.example", beta},
        {"custom", "https://shop tabropos.example/", beta},
        {"custom", "", beta},
        {"production", "https://shop.tabropos.example/", launch},
        {"", "", launch},
        {"Beta", "", launch},
        {"custom ", "https://shop.tabropos.example/", launch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pos) + " | " + c.custom_url);
        Settings s;
        s.pos = c.pos;
        s.custom_url = c.custom_url;
        EXPECT_EQ(start_url(s, machine_id, "3.1.1"), c.expected);
    }
}

TEST(StartUrl, LaunchQueryIsFormEncoded)
{
    Settings s;
    s.pos = "production";
    // Form encoding turns a space into + and percent-encodes &, =, + and /, and also the UTF-8
    // bytes of é, C3 A9.
    EXPECT_EQ(start_url(s, "id with&=+/\u00e9", "3.1.1 beta"),
              launch_with(shell_word, "3.1.1+beta", "id+with%26%3D%2B%2F%C3%A9"));
    // Without a version argument, start_url uses the built-in version.
    EXPECT_EQ(start_url(s, machine_id), launch_with(shell_word, version, machine_id));
}

TEST(StartUrl, CustomAddressRule)
{
    ASSERT_TRUE(parse_custom_url("\thttps://a.b.tabropos.example/x "));
    EXPECT_EQ(parse_custom_url("\thttps://a.b.tabropos.example/x ")->buffer(), "https://a.b.tabropos.example/x");
    // An IP address and a host with a trailing dot are refused even over https.
    EXPECT_FALSE(parse_custom_url("https://127.0.0.1/"));
    EXPECT_FALSE(parse_custom_url("https://tabropos.example./"));
    EXPECT_FALSE(parse_custom_url("not a url"));
}
