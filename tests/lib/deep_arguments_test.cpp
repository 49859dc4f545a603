// Arguments from a page nested deeper than the commands can copy are refused as text that is
// not JSON; at the deepest that is let through, every command still answers without running
// out of stack.

#include "framework/app_acl.hpp"
#include "framework/command_channel.hpp"
#include "lib/shell_fixture.hpp"
#include "text/outside_json.hpp"

namespace tabro::test {
namespace {

class DeepArguments : public ShellFixture {
protected:
    framework::Reply call(const std::string& command, const std::string& args)
    {
        // Each command from a page that may call it: the POS page, or the program's own pages.
        const bool pos_command = command == "tb_activate" || command == "tb_close_window" || command == "tb_send" ||
                                 command == "tb_status" || command == "tb_open_external";
        auto page = pos_command ? std::make_shared<FakePage>("main", std::string(trusted_pos))
                                : std::make_shared<FakePage>("settings", std::string("tabro://localhost/settings.html"));
        auto answer = std::make_shared<Answer>();
        framework::dispatch_call(acl, handler, std::move(page), command, args, answer->responder());
        auto reply = answer->wait();
        return reply ? *reply : framework::Reply{false, "no answer"};
    }

    const framework::Acl acl = framework::app_acl("tabropos.example");
};

// The arguments of every command, each holding a value of `levels` levels (objects and
// arrays alternating), inside the arguments' own object.
std::vector<std::pair<std::string, std::string>> calls_with_depth(std::size_t levels)
{
    std::string deep;
    for (std::size_t i = 0; i < levels; ++i) deep += i % 2 ? "[" : R"({"a":)";
    deep += "1";
    for (std::size_t i = levels; i-- > 0;) deep += i % 2 ? "]" : "}";
    const std::string every_argument =
        R"({"settings":)" + deep + R"(,"id":)" + deep + R"(,"url":)" + deep + R"(,"kind":"network","target":)" + deep + "}";
    std::vector<std::pair<std::string, std::string>> calls;
    for (const char* command : {"tb_activate", "tb_start_url", "tb_settings_get", "tb_settings_set", "tb_open_external",
                                "tb_list_printers", "tb_test_print", "tb_status", "tb_close_window"})
        calls.emplace_back(command, every_argument);
    for (const char* channel : {"printContent", "connect-mqtt", "systemlogs", "subscribe-mqtt"})
        calls.emplace_back("tb_send", R"({"channel":")" + std::string(channel) + R"(","arg":)" + deep + "}");
    return calls;
}

TEST_F(DeepArguments, OverTheLimitTheyAreRefusedAtTheLimitEveryCommandAnswers)
{
    main_window();
    const std::size_t limit = text::max_page_json_depth;
    for (const auto& [command, args] : calls_with_depth(400'000)) {
        SCOPED_TRACE(command + " " + args.substr(0, 40));
        EXPECT_EQ(call(command, args).payload,
                  "invalid args for command `" + command + "`: expected an object of named arguments");
    }
    // With the arguments' own object, one level under the limit is the deepest let through.
    for (const auto& [command, args] : calls_with_depth(limit - 1)) {
        SCOPED_TRACE(command + " " + args.substr(0, 40));
        EXPECT_EQ(call(command, args).payload.find("invalid args for command"), std::string::npos);
    }
    EXPECT_EQ(call("tb_activate", calls_with_depth(limit).front().second).payload,
              "invalid args for command `tb_activate`: expected an object of named arguments");
}

}  // namespace
}  // namespace tabro::test
