#include "framework/opener.hpp"

#include <gtest/gtest.h>

namespace tabro::framework {
namespace {

class RecordingOpener final : public Opener {
public:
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
        EXPECT_EQ(result, std::nullopt) << address;
        EXPECT_EQ(opener.opened, std::vector<std::string>{*opened}) << address;
    } else {
        EXPECT_EQ(result, refusal) << address;
        EXPECT_TRUE(opener.opened.empty()) << address;
    }
}

TEST(OpenExternalLinkTest, OnlyTheFiveSchemesReachTheOpener)
{
    struct Case {
        std::string address;
        std::optional<std::string> opened;  // what the opener gets; nothing: refused
    };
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

TEST(OpenExternalLinkTest, WrittenBackAsPageAddressesAre)
{
    struct Case {
        std::string address;
        std::optional<std::string> opened;  // nothing: refused with "invalid link"
    };
    const std::vector<Case> cases = {
        {"whatsapp://SEND?phone=1", "whatsapp://send?phone=1"},
        {"https://x.example:0443/a", "https://x.example/a"},
        {"https://x.example:99999/", std::nullopt},
        {"https://a.example:1x.evil/", std::nullopt},  // the port runs into the host name
    };
    for (const auto& c : cases) expect_outcome(c.address, c.opened, "invalid link");
    RecordingOpener opener;
    EXPECT_EQ(open_external_link(opener, "ftp://x.example:99999/"), "unsupported link");
}

TEST(OpenExternalLinkTest, UnparsableAddressGivesTheParserText)
{
    for (std::string address : {"", "www.tabropos.example", "https://bad host/", "https://x.example/\"; rm -rf /", ":"}) {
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
    EXPECT_EQ(open_external_link(opener, "tel:123"), "No application is registered as handling this file");
    EXPECT_EQ(opener.opened.size(), 1u);
}

}  // namespace
}  // namespace tabro::framework
