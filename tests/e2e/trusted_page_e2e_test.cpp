// The real program opening a POS page over https: the release build's POS domain is pointed
// at a loopback server inside a private mount namespace, and the page reports which commands
// it could call.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/fake_pos_server.hpp"
#include "e2e/program_run.hpp"
#include "support/temp_folder.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;

TEST(TrustedPageE2e, ThePosPageMayCallExactlyTheBridgeCommands)
{
    IsolatedHome home;
    FakePosServer pos;
    ASSERT_TRUE(pos.start("pos_page.html"));
    // keepInTray off, so switching it on shows in the file.
    std::filesystem::create_directories(home.config_folder());
    write_file(home.config_folder() / "settings.json", R"({"pos": "beta", "keepInTray": false})");

    Child program(program_command({}, pos.bindings()), home.environment(), pos.folder(), "program");
    const auto report = pos.wait_for_report("report", 60s);
    ASSERT_TRUE(report.has_value()) << program.output() << pos.output();

    // tb_activate is the POS's to call, and the page passed the trust rule.
    EXPECT_EQ((*report)["activate"], (nlohmann::json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(nlohmann::json::parse(read_file(home.config_folder() / "settings.json"))["keepInTray"], true);
    // The settings commands belong to the program's own pages only.
    EXPECT_EQ((*report)["settingsGet"],
              (nlohmann::json{{"ok", false}, {"error", "Command tb_settings_get not allowed by ACL"}}));
    EXPECT_EQ((*report)["startUrl"],
              (nlohmann::json{{"ok", false}, {"error", "Command tb_start_url not allowed by ACL"}}));
}

}  // namespace
}  // namespace tabro::test
