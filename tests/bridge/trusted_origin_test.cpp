#include "bridge/trusted_origin.hpp"

#include <gtest/gtest.h>

#include "support/fake_page.hpp"
#include "url/page_url.hpp"

using tabro::bridge::ensure_trusted_caller;
using tabro::bridge::is_trusted_url;
using tabro::url::parse_page_url;
using tabro::test::FakePage;

namespace {

// The address text as a page or a user gives it, and whether it may use the services.
struct TrustCase {
    const char* address;
    bool trusted;
};

const TrustCase trust_cases[] = {
    // the domain and its subdomains, with anything after the host
    {"https://tabropos.example", true},
    {"https://tabropos.example/", true},
    {"https://shop.tabropos.example/pos?x=1#y", true},
    {"https://a.b.c.tabropos.example:8443/path", true},
    {"https://tabropos.example:443/", true},
    {"https://user:secret@shop.tabropos.example/", true},
    {"https://xn--bcher-kva.tabropos.example/", true},
    {"https://shop.tabropos.example/caf\u00e9 menu", true},
    // as a browser reads what was typed
    {"HTTPS://TABROPOS.EXAMPLE/", true},
    {"https://Shop.TabroPos.Example", true},
    {"  https://tabropos.example/ \n", true},
    {"\x01https://tabropos.example/\x1f", true},
    {"https://tab\tro\npos.example/", true},
    {"https://tabropos.example\\pos", true},
    // other schemes
    {"http://tabropos.example/", false},
    {"http://shop.tabropos.example/", false},
    {"wss://tabropos.example/", false},
    {"file:///tabropos.example", false},
    {"tabro://localhost/index.html", false},
    {"about:blank", false},
    // the domain's letters without the dot, or further labels after it
    {"https://eviltabropos.example/", false},
    {"https://tabropos.example.evil.example/", false},
    {"https://tabropos.examples/", false},
    {"https://example/", false},
    // trailing dot
    {"https://tabropos.example./", false},
    {"https://shop.tabropos.example./", false},
    // the host is elsewhere than the domain's letters suggest
    {"https://tabropos.example@evil.example/", false},
    {"https://evil.example\\@tabropos.example/", false},
    {"https://evil.example#.tabropos.example", false},
    {"https://evil.example?.tabropos.example", false},
    {"https://evil.example/.tabropos.example", false},
    // IP hosts and the numeric forms a browser turns into one
    {"https://127.0.0.1/", false},
    {"https://[::1]/", false},
    {"https://127.1/", false},
    {"https://0x7f.1/", false},
    {"https://2130706433/", false},
    {"https://shop.tabropos.example.0x7f/", false},
    // hosts a browser would rewrite first
    {"https://%74abropos.example/", false},
    {"https://shop%2etabropos.example/", false},
    {"https://tabrop\u00f6s.example/", false},
    {"https://shop.tabrop\u00f6s.example/", false},
    {"https://sh op.tabropos.example/", false},
    // no host, or no address at all
    {"https:tabropos.example", false},
    {"https:///tabropos.example", false},
    {"https://tabropos.example:99999/", false},
    {"https://tabropos.example:44x/", false},
    {"https://tabropos.example:1.evil.example/", false},
    {"https://tabropos.example:1:2/", false},
    {"tabropos.example", false},
    {"", false},
};

}  // namespace

TEST(TrustedOrigin, RuleOverParsedAddresses)
{
    for (const auto& c : trust_cases) {
        SCOPED_TRACE(c.address);
        const auto url = parse_page_url(c.address);
        EXPECT_EQ(url && is_trusted_url(*url), c.trusted) << (url ? std::string(url->buffer()) : "(no url)");
    }
}

TEST(TrustedOrigin, CallerCheck)
{
    for (const auto& c : trust_cases) {
        SCOPED_TRACE(c.address);
        FakePage page("main", c.address);
        EXPECT_EQ(ensure_trusted_caller(page), c.trusted ? std::nullopt : std::optional<std::string>("not allowed"));
    }
    FakePage unreadable("main", std::nullopt);
    EXPECT_EQ(ensure_trusted_caller(unreadable), "not allowed");
}

TEST(TrustedOrigin, DomainIsAParameterOfTheRule)
{
    const auto url = parse_page_url("https://pos.other.example/");
    ASSERT_TRUE(url);
    EXPECT_TRUE(is_trusted_url(*url, "other.example"));
    EXPECT_FALSE(is_trusted_url(*url));
}

TEST(PageUrl, NormalisedForm)
{
    const std::pair<const char*, const char*> cases[] = {
        {"HTTPS://Shop.Example", "https://shop.example/"},
        {"https://shop.example:443/A/b?Q=1#F", "https://shop.example/A/b?Q=1#F"},
        {"http://shop.example:80", "http://shop.example/"},
        {"https://shop.example:0080/", "https://shop.example:80/"},
        {"https://shop.example:/x", "https://shop.example/x"},
        {"https://shop.example\\a\\b?c\\d", "https://shop.example/a/b?c%5Cd"},
        {" \t https://shop.example/a b \r\n", "https://shop.example/a%20b"},
        {"https://shop.example/\u00e9", "https://shop.example/%C3%A9"},
        {"https://shop.example/100%", "https://shop.example/100%25"},
        {"https://shop.example/%41", "https://shop.example/%41"},
        {"https://[::ABC]:8443", "https://[::abc]:8443/"},
        {"mailto:Someone@Example", "mailto:Someone@Example"},
    };
    for (const auto& [text, normalised] : cases) {
        SCOPED_TRACE(text);
        const auto url = parse_page_url(text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->buffer(), normalised);
    }
}
