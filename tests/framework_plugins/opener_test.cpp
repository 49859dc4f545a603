/*
 * Tests open_external_link, which parses an address as a browser would and refuses anything
 * outside five schemes. The five are https, http, mailto, tel and whatsapp. An accepted address
 * reaches the Opener in normalised form, and the opener's answer is returned. RecordingOpener logs
 * every address it gets and returns a preset answer. expect_outcome checks that exactly one of two
 * outcomes happens: a successful hand-off of the expected text, or a refusal before the opener is
 * called.
 */
#include "framework/opener.hpp"

#include <gtest/gtest.h>

namespace tabro::framework {
namespace {

class RecordingOpener final : public Opener {
public:
    // Returns answer, which is nullopt unless a test sets an error text, so by default every open
    // succeeds.
    std::optional<std::string> open(const std::string& address) override
    {
        opened.push_back(address);
        return answer;
    }
    std::vector<std::string> opened;
    std::optional<std::string> answer;
};

// Either the opener gets `opened` and the answer is success, or nothing reaches the opener and
// the answer is `refusal`.
void expect_outcome(const std::string& address, const std::optional<std::string>& opened, const std::string& refusal)
{
    RecordingOpener opener;
    auto result = open_external_link(opener, address);
    if (opened) {
        // Success is reported as nullopt.
        EXPECT_EQ(result, std::nullopt) << address;
        EXPECT_EQ(opener.opened, std::vector<std::string>{*opened}) << address;
    } else {
        EXPECT_EQ(result, refusal) << address;
        // A refused address must never reach the opener, not even once.
        EXPECT_TRUE(opener.opened.empty()) << address;
    }
}

TEST(OpenExternalLinkTest, OnlyTheFiveSchemesReachTheOpener)
{
    struct Case {
        std::string address;
        std::optional<std::string> opened;  // what the opener gets; nothing: refused
    };
    // Normalisation: the scheme and host are lowercased, an empty path becomes "/", and default
    // ports (80, 443) are dropped while others are kept. Look-alike schemes such as "https2" and
    // "httpx" are refused, so the match is on the whole scheme, not a prefix.
    const std::vector<Case> cases = {
        {"https://tabropos.example/help", "https://tabropos.example/help"},
        {"https://Help.TabroPOS.example", "https://help.tabropos.example/"},
        {"HTTPS://x.example/a?b=1#c", "https://x.example/a?b=1#c"},
        {"http://x.example:80/p", "http://x.example/p"},
        {"https://x.example:443", "https://x.example/"},
        {"https://x.example:8443", "https://x.example:8443/"},
        {"mailto:help@tabropos.example?subject=Hi", "mailto:help@tabropos.example?subject=Hi"},
        {"tel:+49301234567", "tel:+49301234567"},
        {"whatsapp://send?phone=491701234567", "whatsapp://send?phone=491701234567"},
        {"WhatsApp://send", "whatsapp://send"},
        {"https2://x.example/", std::nullopt},
        {"httpx://x.example/", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"ftp://x.example/", std::nullopt},
        {"data:text/html,hello", std::nullopt},
        {"sms:123", std::nullopt},
    };
    for (const auto& c : cases) expect_outcome(c.address, c.opened, "unsupported link");
}

TEST(OpenExternalLinkTest, ReadAsABrowserReadsALink)
{
    struct Case {
        std::string address;
        std::optional<std::string> opened;  // nothing: refused with `refusal`
        // Defaults to empty and is only checked for refused cases.
        std::string refusal = "";
    };
    // Port and host errors are reported ahead of the scheme check, which is why the ftp address
    // fails with "invalid port". The file address parses but is refused for its scheme.
    const std::vector<Case> cases = {
        // Blanks and non-ASCII characters are percent-encoded, outer blanks trimmed.
        {"https://example.com/a b", "https://example.com/a%20b"},
        {"  https://example.com/\t", "https://example.com/"},
        {"https://example.com/caf\xC3\xA9?q=\xE2\x82\xAC", "https://example.com/caf%C3%A9?q=%E2%82%AC"},
        {"tel:+1 555 0100", "tel:+1%20555%200100"},
        {"whatsapp://send?text=Hello World", "whatsapp://send?text=Hello%20World"},
        {"mailto:help@tabropos.example?subject=Order 12", "mailto:help@tabropos.example?subject=Order%2012"},
        {"https://x.example/\"; rm -rf /", "https://x.example/%22;%20rm%20-rf%20/"},
        // Written back the way page addresses are.
        {"whatsapp://SEND?phone=1", "whatsapp://send?phone=1"},
        {"https://x.example:0443/a", "https://x.example/a"},
        // What a browser refuses to read, the reader refuses too.
        {"https://x.example:99999/", std::nullopt, "invalid port"},
        {"https://a.example:1x.evil/", std::nullopt, "invalid port"},  // the port runs into the host name
        {"ftp://x.example:99999/", std::nullopt, "invalid port"},
        {"https://bad host/", std::nullopt, "invalid host"},
        {"https://bad%3Chost/", std::nullopt, "invalid host"},
        {"file:///tmp/a b", std::nullopt, "unsupported link"},
    };
    for (const auto& c : cases) expect_outcome(c.address, c.opened, c.refusal);
}

TEST(OpenExternalLinkTest, UnparsableAddressGivesTheParserText)
{
    // None of these has a scheme a parser can read. The refusal must be a non-empty parser message
    // distinct from "unsupported link".
    for (std::string address : {"", "   ", "www.tabropos.example", "/relative/path", ":"}) {
        RecordingOpener opener;
        auto result = open_external_link(opener, address);
        ASSERT_TRUE(result) << address;
        EXPECT_NE(*result, "unsupported link") << address;
        EXPECT_NE(*result, "") << address;
        EXPECT_TRUE(opener.opened.empty()) << address;
    }
}

TEST(OpenExternalLinkTest, OpenerErrorComesBackUnchanged)
{
    RecordingOpener opener;
    opener.answer = "No application is registered as handling this file";
    // The opener is called exactly once, and its error text is passed back verbatim.
    EXPECT_EQ(open_external_link(opener, "tel:123"), "No application is registered as handling this file");
    EXPECT_EQ(opener.opened.size(), 1u);
}

}  // namespace
}  // namespace tabro::framework
