// tb_activate, tb_start_url, tb_close_window and tb_open_external against an application in
// memory.

#include "config/builtin.hpp"
#include "lib/shell_fixture.hpp"

namespace tabro::test {
namespace {

using PageCommandsTest = ShellFixture;

// The three switchable features are off and every other field keeps its default, so a test can see
// exactly one flag change.
config::Settings all_off()
{
    config::Settings s;
    s.keep_in_tray = s.autostart = s.order_popups = false;
    return s;
}

// Each round resets memory to all_off, deletes the settings file and clears recorded switches
// before activating one id.
TEST_F(PageCommandsTest, ActivateSwitchesOneFeatureOnAndSavesIt)
{
    struct Case {
        std::string id;
        // A pointer to member lets one loop set and check whichever bool field the id controls.
        bool config::Settings::*flag;
    };
    for (const auto& c : {Case{"keep-in-tray", &config::Settings::keep_in_tray},
                          Case{"order-popups", &config::Settings::order_popups},
                          Case{"autostart", &config::Settings::autostart}}) {
        SCOPED_TRACE(c.id);
        *state->settings.lock() = all_off();
        std::filesystem::remove(settings_path());
        login_item->switches.clear();

        EXPECT_TRUE(resolved_with(send("tb_activate", {{"id", c.id}}).reply, "null"));

        auto expected = all_off();
        // For "order-popups", expected is all_off with only order_popups true; the equality also
        // proves the other two flags stayed off.
        expected.*c.flag = true;
        EXPECT_EQ(stored(), expected);
        // The file on disk must hold a true value, so the change was saved and not only kept in
        // memory.
        EXPECT_NE(read_file(settings_path()).find(R"(": true)"), std::string::npos);
        // The login item follows "autostart", whichever feature was switched.
        EXPECT_EQ(login_item->switches, std::vector<bool>{c.id == "autostart"});
    }
}

// Activating an already-on feature is not skipped. After the file is deleted it is written again,
// and the login item is set on both calls, giving two recorded switches.
TEST_F(PageCommandsTest, ActivatingTwiceSavesTwice)
{
    ASSERT_TRUE(resolved_with(send("tb_activate", {{"id", "keep-in-tray"}}).reply, "null"));
    ASSERT_TRUE(settings_saved());
    std::filesystem::remove(settings_path());
    EXPECT_TRUE(resolved_with(send("tb_activate", {{"id", "keep-in-tray"}}).reply, "null"));
    EXPECT_TRUE(settings_saved());
    EXPECT_EQ(login_item->switches.size(), 2u);
}

// Ids must match exactly: a changed letter case, a trailing blank or a camel-case spelling is
// unknown. Unknown ids still resolve with null, but nothing changes, nothing is saved and the
// login item is untouched.
TEST_F(PageCommandsTest, ActivateWithAnUnknownIdChangesNothing)
{
    *state->settings.lock() = all_off();
    for (const std::string id : {"Keep-in-tray", "keep-in-tray ", "", "orderPopups", "devtools"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(resolved_with(send("tb_activate", {{"id", id}}).reply, "null"));
    }
    EXPECT_EQ(stored(), all_off());
    EXPECT_FALSE(settings_saved());
    EXPECT_TRUE(login_item->switches.empty());
}

// The refused pages are the program's own index page, plain http on the POS domain, a host that
// only begins with the POS domain, and a page whose address cannot be read.
TEST_F(PageCommandsTest, ActivateRefusesPagesOutsideThePos)
{
    *state->settings.lock() = all_off();
    for (const std::optional<std::string>& address :
         {std::optional<std::string>("tabro://localhost/index.html"), std::optional<std::string>("http://app.tabropos.example/"),
          std::optional<std::string>("https://tabropos.example.evil.example/"), std::optional<std::string>()}) {
        SCOPED_TRACE(address.value_or("(unreadable)"));
        EXPECT_TRUE(rejected_with(send("tb_activate", {{"id", "autostart"}}, address).reply, "not allowed"));
    }
    EXPECT_EQ(stored(), all_off());
    EXPECT_FALSE(settings_saved());
    EXPECT_TRUE(login_item->switches.empty());
}

// A separate application whose settings path lies under a regular file. The reply must be a
// rejection with some text, yet the flag stays set in memory and the login item is not switched.
TEST_F(PageCommandsTest, ActivateReportsAFailedSaveAndKeepsTheFlagInMemory)
{
    // The settings folder is a file, so the save cannot create it.
    auto blocked = std::make_shared<config::SettingsFile>(folder / "file" / "settings.json");
    write_file(folder / "file", "x");
    auto other = std::make_shared<state::AppState>(all_off(), machine, nullptr, blocked);
    FakeApp failing;
    failing.manage<state::AppState>(other);
    failing.manage<framework::LoginItem>(login_item);
    // The handler comes from the failing app, so the command sees the blocked state. The fixture's
    // recording login item is shared, so its switches can still be checked.
    auto handler_of_failing = lib::make_invoke_handler(failing);
    Answer answer;
    ASSERT_TRUE(handler_of_failing(framework::Invocation("tb_activate", {{"id", "order-popups"}},
                                                         std::make_shared<FakePage>("main", trusted_pos),
                                                         answer.responder())));
    auto reply = answer.wait();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    EXPECT_FALSE(reply->payload.empty());
    EXPECT_TRUE(other->settings.lock()->order_popups);
    EXPECT_TRUE(login_item->switches.empty());
}

TEST_F(PageCommandsTest, StartUrlFollowsTheSettings)
{
    // With default settings the answer is the beta address, encoded as a JSON string.
    EXPECT_TRUE(resolved_with(send("tb_start_url", {}, std::string("tabro://localhost/index.html")).reply,
                              nlohmann::json(std::string(config::beta_url)).dump()));
    // Later calls use send's default trusted POS page, so tb_start_url answers the POS as well as
    // the program's own index page.
    state->settings.lock()->pos = "custom";
    state->settings.lock()->custom_url = " https://shop.tabropos.example/till ";
    // The custom address is answered with its surrounding blanks trimmed.
    EXPECT_TRUE(resolved_with(send("tb_start_url").reply, R"("https://shop.tabropos.example/till")"));
    // A custom address that fails its rule falls back to the beta POS.
    state->settings.lock()->custom_url = "http://shop.tabropos.example/";
    EXPECT_TRUE(resolved_with(send("tb_start_url").reply, nlohmann::json(std::string(config::beta_url)).dump()));
}

// Creates popup-3 and the main window, then sends tb_close_window from pages with each label.
// Labels that differ by case, carry a prefix or lack the dash and number are refused. popup-9
// resolves with null although no such window exists.
TEST_F(PageCommandsTest, CloseWindowClosesOnlyPopups)
{
    framework::WindowOptions popup;
    popup.label = "popup-3";
    app.create_window(popup);
    auto main = main_window();
    struct Case {
        std::string label;
        std::optional<std::string> refusal;
    };
    for (const auto& c : {Case{"main", "not a popup"}, Case{"settings", "not a popup"}, Case{"popup", "not a popup"},
                          Case{"Popup-3", "not a popup"}, Case{"xpopup-3", "not a popup"}, Case{"popup-9", {}},
                          Case{"popup-3", {}}}) {
        SCOPED_TRACE(c.label);
        // The page's label is what the command judges, so each call acts as the window named by
        // c.label.
        auto reply = send("tb_close_window", {}, std::string(trusted_pos), c.label).reply;
        if (c.refusal)
            EXPECT_TRUE(rejected_with(reply, *c.refusal));
        else
            EXPECT_TRUE(resolved_with(reply, "null"));
    }
    // Afterwards popup-3 is gone and main is still open, even though a page labelled main asked to
    // close.
    EXPECT_EQ(app.fake_window("popup-3"), nullptr);
    EXPECT_FALSE(main->closed);
}

TEST_F(PageCommandsTest, OpenExternalOnlyForTrustedPagesAndSupportedLinks)
{
    // Both calls come from the trusted POS page, so these refusals are due to the link scheme
    // alone.
    EXPECT_TRUE(rejected_with(send("tb_open_external", {{"url", "file:///etc/passwd"}}).reply, "unsupported link"));
    EXPECT_TRUE(rejected_with(send("tb_open_external", {{"url", "javascript:alert(1)"}}).reply, "unsupported link"));
    EXPECT_TRUE(opener->opened.empty());

    for (const std::optional<std::string>& page :
         {std::optional<std::string>("tabro://localhost/index.html"), std::optional<std::string>("https://evil.example/"),
          std::optional<std::string>()}) {
        SCOPED_TRACE(page.value_or("(unreadable)"));
        // A supported https link is still refused from the program's own page, a foreign site or a
        // page whose address cannot be read.
        EXPECT_TRUE(rejected_with(send("tb_open_external", {{"url", "https://tabropos.example/help"}}, page).reply,
                                  "not allowed"));
    }
    EXPECT_TRUE(opener->opened.empty());

    EXPECT_TRUE(resolved_with(send("tb_open_external", {{"url", "mailto:help@tabropos.example"}}).reply, "null"));
    // The upper-case scheme is accepted, so the scheme match ignores case.
    EXPECT_TRUE(resolved_with(send("tb_open_external", {{"url", "HTTPS://tabropos.example"}}).reply, "null"));
    EXPECT_EQ(opener->opened.size(), 2u);
    // The link reaches the opener exactly as sent.
    EXPECT_EQ(opener->opened[0], "mailto:help@tabropos.example");
}

}  // namespace
}  // namespace tabro::test
