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
    for (const auto& c : cases) {
        RecordingOpener opener;
        auto result = open_external_link(opener, c.address);
        if (c.opened) {
            EXPECT_EQ(result, std::nullopt) << c.address;
            EXPECT_EQ(opener.opened, std::vector<std::string>{*c.opened}) << c.address;
        } else {
            EXPECT_EQ(result, "unsupported link") << c.address;
            EXPECT_TRUE(opener.opened.empty()) << c.address;
        }
    }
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
