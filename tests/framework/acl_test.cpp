// The access decision of the command channel: every window label x page origin x command
// combination the program relies on, and the look-alikes that must be refused.

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "framework/acl.hpp"
#include "framework/app_acl.hpp"

namespace tabro::framework {
namespace {

// The twelve command names; each table row is checked against every one, so an extra grant fails a
// case just as a missing one does.
const std::set<std::string> all_commands{
    "tb_activate",      "tb_close_window", "tb_list_printers", "tb_open_external",
    "tb_open_settings", "tb_scan_network", "tb_send",          "tb_settings_get",
    "tb_settings_set",  "tb_start_url",    "tb_status",        "tb_test_print",
};
// Granted, as the cases show, to the `main` and `popup-*` windows on local pages and on the hosted
// POS page.
const std::set<std::string> bridge_commands{"tb_activate", "tb_close_window", "tb_open_external",
                                            "tb_open_settings", "tb_send", "tb_status"};
// Granted to the `settings` window on local pages; `main` on a local page gets this set and the
// bridge set together.
const std::set<std::string> shell_commands{"tb_list_printers", "tb_open_external", "tb_open_settings",
                                           "tb_scan_network",  "tb_settings_get",  "tb_settings_set",
                                           "tb_start_url",     "tb_test_print"};
// Expected set for rows where every command must be refused.
const std::set<std::string> none{};

// Union by value: `tb_open_external` and `tb_open_settings` are in both sets, so bridge (6) +
// shell (8) collapse to 12 names, the whole of `all_commands`.
std::set<std::string> operator+(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// One table row: a window label, the page URL that window reports, and the exact set of commands
// it may call.
struct Case {
    const char* window;
    const char* url;  // nullptr: unreadable
    std::set<std::string> allowed;
};

class AclTable : public ::testing::TestWithParam<Case> {};

TEST_P(AclTable, GrantsExactlyTheseCommands)
{
    const auto& c = GetParam();
    // Resolved once for all rows; the hosted-page rows match their hosts against the domain given
    // here.
    static const Acl acl = app_acl("tabropos.example");
    // A null `url` becomes `nullopt`, an unreadable page; its row expects every command refused.
    auto origin = Origin::of_page(c.url ? std::optional<std::string>(c.url) : std::nullopt);
    for (const auto& command : all_commands) {
        bool expected = c.allowed.count(command) == 1;
        // Both label arguments get the same window label here.
        EXPECT_EQ(acl.allows(command, c.window, c.window, origin), expected)
            << command << " from window " << c.window << " at " << (c.url ? c.url : "(unreadable)");
    }
}

// Labels match case-sensitively ("Main" and "Popup-1" are refused), and "popup-" with nothing
// after the dash still matches. Scheme and host are compared without regard to case, and an
// explicit :443 counts as the default port while :8443 is refused. The `settings` window gets
// nothing on the hosted page.
INSTANTIATE_TEST_SUITE_P(
    Windows, AclTable,
    ::testing::Values(
        // Local pages.
        Case{"main", "tabro://localhost/index.html", bridge_commands + shell_commands},
        Case{"settings", "tabro://localhost/settings.html", shell_commands},
        Case{"popup-3", "tabro://localhost/index.html", bridge_commands},
        Case{"popup-", "tabro://localhost/index.html", bridge_commands},
        Case{"popup-abc", "tabro://localhost/index.html", bridge_commands},
        Case{"other", "tabro://localhost/settings.html", none},
        Case{"popup", "tabro://localhost/index.html", none},
        Case{"Popup-1", "tabro://localhost/index.html", none},
        Case{"Main", "tabro://localhost/index.html", none},
        Case{"main", "TABRO://LOCALHOST/index.html", bridge_commands + shell_commands},
        // Local scheme with another host, userinfo or port, or the host under another scheme.
        Case{"main", "tabro://localhost.evil.example/index.html", none},
        Case{"main", "tabro://evil.example/index.html", none},
        Case{"main", "tabro://user@localhost/index.html", none},
        Case{"main", "tabro://localhost:81/index.html", none},
        Case{"main", "http://localhost/index.html", none},
        Case{"main", "https://localhost/index.html", none},
        // The hosted POS page and its subdomains.
        Case{"main", "https://tabropos.example/", bridge_commands},
        Case{"main", "https://app.tabropos.example/orders?x=1#top", bridge_commands},
        Case{"main", "https://a.b.tabropos.example/", bridge_commands},
        Case{"main", "https://APP.TabroPOS.example/", bridge_commands},
        Case{"main", "https://tabropos.example:443/", bridge_commands},
        Case{"popup-12", "https://app.tabropos.example/order/7", bridge_commands},
        Case{"settings", "https://app.tabropos.example/", none},
        Case{"other", "https://app.tabropos.example/", none},
        // Look-alikes and other remote pages.
        Case{"main", "http://tabropos.example/", none},
        Case{"main", "http://app.tabropos.example/", none},
        Case{"main", "https://tabropos.example:8443/", none},
        Case{"main", "https://eviltabropos.example/", none},
        Case{"main", "https://tabropos.example.evil.example/", none},
        Case{"main", "https://tabropos.example./", none},
        Case{"main", "https://.tabropos.example/", none},
        Case{"main", "https://app%2Etabropos.example/", none},
        Case{"main", "https://xn--tabropos-9za.example/", none},
        Case{"main", "https://evil.example/?tabropos.example", none},
        Case{"main", "https://evil.example/#@tabropos.example", none},
        Case{"main", "wss://app.tabropos.example/", none},
        Case{"main", "about:blank", none},
        Case{"main", "data:text/html,hi", none},
        Case{"main", "", none},
        Case{"main", "not a url", none},
        Case{"main", nullptr, none}));

// Names must match byte for byte: a change of case, stray whitespace or a plugin-style name is
// refused even for `main` on a local page, which holds every command.
TEST(Acl, UnknownAndMisspelledCommandsAreRefusedEverywhere)
{
    const Acl acl = app_acl("tabropos.example");
    auto local = Origin::of_page("tabro://localhost/index.html");
    for (const char* command : {"tb_unknown", "TB_SEND", "Tb_send", "tb_send ", " tb_send", "tb_send\n", "", "send",
                                "plugin:dialog|message", "plugin:opener|open_url"}) {
        EXPECT_FALSE(acl.allows(command, "main", "main", local)) << command;
    }
}

// The refusal text repeats the command exactly as sent, with its case unchanged.
TEST(Acl, RefusalNamesTheCommandAsSent)
{
    EXPECT_EQ(acl_refusal("TB_SEND"), "Command TB_SEND not allowed by ACL");
    EXPECT_EQ(acl_refusal("tb_nope"), "Command tb_nope not allowed by ACL");
}

// The manifest gives `tb_send` three entries in order: local, then the bare domain, then its
// wildcard subdomains; 12 commands in all, matching `all_commands`.
TEST(Acl, ResolvedListHasTheEntriesOfTheManifest)
{
    const Acl acl = app_acl("tabropos.example");
    ASSERT_EQ(acl.allowed().size(), 12u);
    EXPECT_EQ(acl.allowed().at("tb_send").size(), 3u);
    EXPECT_EQ(acl.allowed().at("tb_open_external").size(), 4u);
    EXPECT_EQ(acl.allowed().at("tb_settings_set").size(), 1u);
    const auto& first = acl.allowed().at("tb_send").front();
    EXPECT_FALSE(first.remote.has_value());  // the local entry comes first
    EXPECT_EQ(acl.allowed().at("tb_send")[1].remote->source(), "https://tabropos.example");
    EXPECT_EQ(acl.allowed().at("tb_send")[2].remote->source(), "https://*.tabropos.example");
}

TEST(Acl, PermissionIdsFollowTheCommandNames)
{
    auto permissions = app_permissions();
    // The two ids checked show the naming: `allow-` or `deny-` plus the command name with
    // underscores turned into hyphens.
    ASSERT_EQ(permissions.size(), 24u);
    std::set<std::string> ids;
    for (const auto& p : permissions) ids.insert(p.id);
    EXPECT_TRUE(ids.count("allow-tb-close-window"));
    EXPECT_TRUE(ids.count("deny-tb-list-printers"));
}

TEST(Acl, ResolveRejectsUnknownPermissionsAndBadPatterns)
{
    auto caps = app_capabilities("tabropos.example");
    // A capability that names a permission with no definition makes `resolve` throw rather than
    // skip it.
    caps[0].permissions.push_back("allow-tb-nothing");
    EXPECT_THROW(Acl::resolve(app_permissions(), caps), std::invalid_argument);

    // Each pattern is rejected: no scheme, an empty host, a path, a non-numeric port, a percent
    // escape, and a bare wildcard host.
    for (const char* bad : {"tabropos.example", "https://", "https://a/b", "https://a:x", "https://a%2e/",
                            "https://*"}) {
        EXPECT_THROW(UrlPattern{bad}, std::invalid_argument) << bad;
    }
}

TEST(Acl, GrantedDenyPermissionWins)
{
    auto caps = app_capabilities("tabropos.example");
    // A deny added to the capability at index 1 wins over its allow of `tb_settings_get`, while
    // `tb_settings_set` from the same capability still passes.
    caps[1].permissions.push_back("deny-tb-settings-get");
    Acl acl = Acl::resolve(app_permissions(), caps);
    auto local = Origin::of_page("tabro://localhost/settings.html");
    EXPECT_FALSE(acl.allows("tb_settings_get", "settings", "settings", local));
    EXPECT_TRUE(acl.allows("tb_settings_set", "settings", "settings", local));
}

TEST(Acl, LoopbackRemoteOriginForTests)
{
    auto caps = app_capabilities("tabropos.example");
    // Replacing the remote URLs of capability 0 with a loopback origin: address and port must both
    // match. The remote grant still carries only bridge commands, so `tb_settings_get` is refused.
    caps[0].remote_urls = {"http://127.0.0.1:8123"};
    Acl acl = Acl::resolve(app_permissions(), caps);
    EXPECT_TRUE(acl.allows("tb_send", "main", "main", Origin::of_page("http://127.0.0.1:8123/page.html")));
    EXPECT_FALSE(acl.allows("tb_send", "main", "main", Origin::of_page("http://127.0.0.1:8124/page.html")));
    EXPECT_FALSE(acl.allows("tb_send", "main", "main", Origin::of_page("http://127.0.0.2:8123/page.html")));
    EXPECT_FALSE(acl.allows("tb_settings_get", "main", "main", Origin::of_page("http://127.0.0.1:8123/")));
}

// `*` matches any run of characters, including none, and the pattern must cover the whole label.
TEST(Glob, MatchesWholeLabelsCaseSensitively)
{
    struct G {
        const char* pattern;
        const char* text;
        bool match;
    };
    // The array size must equal the number of rows written.
    for (auto g : std::array<G, 10>{{{"main", "main", true},
                                     {"main", "mainx", false},
                                     {"main", "xmain", false},
                                     {"popup-*", "popup-", true},
                                     {"popup-*", "popup-17", true},
                                     {"popup-*", "popup", false},
                                     {"popup-*", "Popup-1", false},
                                     {"*", "", true},
                                     {"a*b*c", "axxbyyc", true},
                                     {"a*b*c", "axxbyy", false}}}) {
        EXPECT_EQ(glob_match(g.pattern, g.text), g.match) << g.pattern << " vs " << g.text;
    }
}

}  // namespace
}  // namespace tabro::framework
