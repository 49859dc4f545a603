/*
 * Checks that an AddressPattern is read the same way by two matchers: the rule in `matches`,
 * applied to a URL parsed by `url::parse_page_url`, and the engine filter that
 * `test::engine_lets_through` builds from the same pattern. Both must agree with one expected
 * answer for each address in a table. A pattern is a scheme alone, or a scheme (empty for any
 * scheme) with a host kind: `domain` takes the host and its subdomains, `suffix` takes only hosts
 * ending in the given dotted text, and `exact` takes the host alone. `lets_through` is also
 * checked on raw address text against a list of patterns.
 */
#include "framework/address_pattern.hpp"

#include <gtest/gtest.h>

#include "support/engine_filters.hpp"
#include "url/page_url.hpp"

namespace tabro::framework {
namespace {

using Host = AddressPattern::Host;

// Wraps one pattern in a list for the shared engine helper.
bool engine_lets_through(const AddressPattern& pattern, const std::string& address)
{
    return test::engine_lets_through({pattern}, address);
}

TEST(AddressPatternTest, TheRuleAndTheEngineReadAPatternAlike)
{
    // A `domain` host: `tabropos.example` and any subdomain, with any port or userinfo, but only
    // over https.
    const AddressPattern pos{"https", Host::domain, "tabropos.example"};
    // A `suffix` host: `x.firebaseapp.com` passes, the bare `firebaseapp.com` does not.
    const AddressPattern signin{"https", Host::suffix, ".firebaseapp.com"};
    const AddressPattern account{"https", Host::exact, "accounts.google.com"};
    // An empty scheme accepts http or whatsapp, but `mailto:shop.example` has no host to compare,
    // so it fails.
    const AddressPattern home{"", Host::exact, "shop.example"};
    // A scheme-only pattern: any `data:` address passes, whatever follows it.
    const AddressPattern data{"data"};
    const AddressPattern local{"tabro"};
    struct Case {
        const AddressPattern& pattern;
        std::string address;  // as the engine writes it
        bool matches;
    };
    const Case cases[] = {
        {pos, "https://tabropos.example/", true},
        {pos, "https://app.tabropos.example/pos?x=1#y", true},
        {pos, "https://a.b.tabropos.example:8443/", true},
        {pos, "https://user:pw@app.tabropos.example/", true},
        {pos, "https://evil.example/?tabropos.example", false},
        {pos, "https://eviltabropos.example/", false},
        {pos, "https://tabropos.example.evil.example/", false},
        {pos, "https://evil.example#@app.tabropos.example/", false},
        {pos, "http://app.tabropos.example/", false},
        {pos, "https2://app.tabropos.example/", false},
        {signin, "https://tabro-pos.firebaseapp.com/__/auth/handler", true},
        {signin, "https://firebaseapp.com/", false},
        {signin, "https://x.firebaseapp.com.evil.example/", false},
        {account, "https://accounts.google.com/signin", true},
        {account, "https://accounts.google.com.evil.example/", false},
        {account, "https://x.accounts.google.com/", false},
        {home, "http://shop.example:8080/other", true},
        {home, "whatsapp://shop.example", true},
        {home, "https://shop.example.evil.example/", false},
        {home, "https://sub.shop.example/", false},
        {home, "mailto:shop.example", false},
        {data, "data:text/html,<p>x</p>", true},
        {data, "https://x.example/data:", false},
        {local, "tabro://localhost/index.html", true},
        {local, "tabrox://localhost/index.html", false},
    };
    // Every address must parse first; each matcher is then checked on its own against the same
    // answer, so a disagreement fails one of them.
    for (const auto& c : cases) {
        auto url = url::parse_page_url(c.address);
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(matches(c.pattern, *url), c.matches) << c.address;
        EXPECT_EQ(engine_lets_through(c.pattern, c.address), c.matches) << c.address;
    }
}

// `lets_through` reads raw text: leading spaces are dropped, scheme and host case is ignored, and
// :443 is the https default. Text that cannot be read, or an empty pattern list, lets nothing
// through.
TEST(AddressPatternTest, AnAddressIsLetThroughWhenAnyPatternMatchesItsReading)
{
    const std::vector<AddressPattern> allowed = {{"about"}, {"https", Host::exact, "a.example"}};
    EXPECT_TRUE(lets_through(allowed, "  HTTPS://A.example:443/x"));
    EXPECT_TRUE(lets_through(allowed, "about:blank"));
    EXPECT_FALSE(lets_through(allowed, "http://a.example/"));
    EXPECT_FALSE(lets_through(allowed, "not an address"));
    EXPECT_FALSE(lets_through({}, "about:blank"));
}

// Brackets, colons and dots in a host are plain characters to the engine filter: `[::1]` matches
// only itself, and the dot in `a.example` does not match `x`.
TEST(AddressPatternTest, HostCharactersThatMeanSomethingToAFilterAreTakenLiterally)
{
    const AddressPattern ipv6{"", Host::exact, "[::1]"};
    const AddressPattern dotted{"https", Host::exact, "a.example"};
    EXPECT_TRUE(engine_lets_through(ipv6, "https://[::1]:8443/"));
    EXPECT_FALSE(engine_lets_through(ipv6, "https://:/"));
    EXPECT_FALSE(engine_lets_through(dotted, "https://axexample/"));
}

}  // namespace
}  // namespace tabro::framework
