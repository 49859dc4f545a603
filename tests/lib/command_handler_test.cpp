// Which names the command handler takes, and that arguments are decoded before any origin
// rule is applied.

#include "lib/shell_fixture.hpp"

namespace tabro::test {
namespace {

using CommandHandlerTest = ShellFixture;

// Each name differs from a real command by letter case, a surrounding blank, a trailing newline, a
// missing suffix or call parentheses, or is not a command at all. The handler must leave every one
// unclaimed, so send never waits for a reply.
TEST_F(CommandHandlerTest, OnlyTheExactNamesAreHandled)
{
    for (const std::string name : {"tb_Activate", "TB_START_URL", "tb_start_url ", " tb_start_url", "tb_start",
                                   "tb_start_url\n", "", "tb_unknown", "activate", "tb_settings_get()"}) {
        SCOPED_TRACE("command \"" + name + "\"");
        EXPECT_FALSE(send(name).handled);
    }
}

// Sent from the trusted POS page with an empty argument object. Only the presence of a reply is
// checked, so a command that rejects these arguments still passes.
TEST_F(CommandHandlerTest, EveryCommandIsHandledAndAnswered)
{
    // tb_scan_network is left out: it would probe the machine's real network.
    for (const std::string name : {"tb_activate", "tb_start_url", "tb_close_window", "tb_settings_get",
                                   "tb_settings_set", "tb_open_external", "tb_open_settings", "tb_list_printers",
                                   "tb_test_print", "tb_status", "tb_send"}) {
        SCOPED_TRACE(name);
        auto sent = send(name);
        EXPECT_TRUE(sent.handled);
        EXPECT_TRUE(sent.reply.has_value());
    }
}

// Each case leaves out a required argument or gives it the wrong JSON type, and is sent from a
// page no origin rule accepts. The reply must still name the bad argument rather than refuse the
// page, which shows that decoding runs first.
TEST_F(CommandHandlerTest, ArgumentsAreDecodedBeforeTheOriginRule)
{
    struct Case {
        std::string command;
        nlohmann::json args;
        std::string argument;
    };
    // For example, tb_test_print names `kind` when kind is absent and `target` when target is a
    // number, so the message points at the argument that failed.
    const std::vector<Case> cases{
        {"tb_activate", nlohmann::json::object(), "id"},
        {"tb_activate", {{"id", 5}}, "id"},
        {"tb_activate", {{"id", nullptr}}, "id"},
        {"tb_open_external", nlohmann::json::object(), "url"},
        {"tb_open_external", {{"url", {"https://x"}}}, "url"},
        {"tb_settings_set", nlohmann::json::object(), "settings"},
        {"tb_test_print", {{"target", "127.0.0.1"}}, "kind"},
        {"tb_test_print", {{"kind", "network"}, {"target", 9100}}, "target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        // From a page that no origin rule would let through.
        auto sent = send(c.command, c.args, std::string("http://evil.example/"));
        ASSERT_TRUE(sent.handled);
        ASSERT_TRUE(sent.reply);
        EXPECT_FALSE(sent.reply->ok);
        // Only the prefix is compared, so the decoder's explanation after the colon may be worded
        // freely; for tb_activate the prefix is "invalid args `id` for command `tb_activate`: ".
        const std::string prefix = "invalid args `" + c.argument + "` for command `" + c.command + "`: ";
        EXPECT_EQ(sent.reply->payload.substr(0, prefix.size()), prefix) << sent.reply->payload;
    }
    // Refused calls leave no trace: no settings file is written and nothing is handed to the
    // opener.
    EXPECT_FALSE(settings_saved());
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(CommandHandlerTest, PrinterListKeepsItsFieldOrder)
{
    // Sent from the program's own settings page under the label "settings". The expected text
    // fixes the key order inside each printer and keeps the spooler's order, Kitchen then Bar.
    auto sent = send("tb_list_printers", nlohmann::json::object(), std::string("tabro://localhost/settings.html"),
                     "settings");
    EXPECT_TRUE(resolved_with(
        sent.reply,
        R"([{"name":"Kitchen","displayName":"Kitchen","description":"","status":0,"isDefault":true,"kind":"system"},)"
        R"({"name":"Bar","displayName":"Bar","description":"","status":0,"isDefault":false,"kind":"system"}])"));
}

TEST_F(CommandHandlerTest, OpenSettingsAnswersNull)
{
    // Sent from the default trusted POS page; the answer is the JSON literal null.
    EXPECT_TRUE(resolved_with(send("tb_open_settings").reply, "null"));
}

}  // namespace
}  // namespace tabro::test
