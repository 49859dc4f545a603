// tb_settings_get and tb_settings_set against an application in memory.

#include <cmath>
#include <limits>

#include "config/builtin.hpp"
#include "config/start_url.hpp"
#include "lib/shell_fixture.hpp"
#include "mqtt/mqtt_link.hpp"
#include "support/scoped_env.hpp"

namespace tabro::test {
namespace {

using SettingsCommandsTest = ShellFixture;

// The program's own settings page; tests pass it with the label "settings" where the page matters.
const std::string settings_page = "tabro://localhost/settings.html";


TEST_F(SettingsCommandsTest, GetAnswersTheSettingsAndTheFacts)
{
    // logDir follows XDG_STATE_HOME, so the expected path is folder/state/com.tabro.desktop/logs.
    ScopedEnv state_home("XDG_STATE_HOME", (folder / "state").string());
    state->settings.lock()->zoom = 1.25;
    auto sent = send("tb_settings_get", {}, settings_page, "settings");
    ASSERT_TRUE(sent.reply && sent.reply->ok);
    // The whole payload is pinned, with keys sorted as nlohmann::json objects sort them: the
    // default settings, zoom 1.25, no link, no topics, the machine id and the version.
    EXPECT_EQ(sent.reply->payload,
              R"({"connected":false,"logDir":")" + (folder / "state" / "com.tabro.desktop" / "logs").string()
                  + R"(","machineId":")" + machine + R"(","os":"linux","settings":{"autostart":true,"customUrl":"",)"
                  + R"("keepInTray":true,"orderPopups":true,"pos":"beta","trayHintShown":false,"zoom":1.25},)"
                  + R"("topics":[],"version":"3.1.1"})");
}

// What the settings page's connection line shows: the live link's flag and its topics.
TEST_F(SettingsCommandsTest, GetShowsTheOrderLinkAsItIs)
{
    // A live link reporting connected and two topics stored in unsorted order.
    auto link = std::make_unique<mqtt::MqttLink>();
    *link->connected->lock() = true;
    *link->topics->lock() = {"shop/2/orders", "shop/1/print"};
    state->mqtt_link.link = std::move(link);
    auto sent = send("tb_settings_get", {}, settings_page, "settings");
    ASSERT_TRUE(sent.reply && sent.reply->ok);
    const auto answer = nlohmann::json::parse(sent.reply->payload);
    EXPECT_EQ(answer["connected"], true);
    // The topics come back sorted, shop/1 before shop/2.
    EXPECT_EQ(answer["topics"], nlohmann::json::array({"shop/1/print", "shop/2/orders"}));

    *state->mqtt_link.link->connected->lock() = false;
    // The same link with its flag cleared: the answer reads the flag again on each call.
    sent = send("tb_settings_get", {}, settings_page, "settings");
    ASSERT_TRUE(sent.reply && sent.reply->ok);
    EXPECT_EQ(nlohmann::json::parse(sent.reply->payload)["connected"], false);
}

TEST_F(SettingsCommandsTest, ZoomThatIsNotANumberComesBackAsNull)
{
    // JSON has no NaN or infinity. Each of these must come back as null in settings.zoom, while
    // the call itself still succeeds.
    for (double zoom : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()}) {
        state->settings.lock()->zoom = zoom;
        auto sent = send("tb_settings_get", {}, settings_page, "settings");
        ASSERT_TRUE(sent.reply && sent.reply->ok);
        EXPECT_TRUE(nlohmann::json::parse(sent.reply->payload)["settings"]["zoom"].is_null());
    }
}

// A complete record with the given pos and custom address; every other field has a fixed value.
nlohmann::json record(std::string pos, std::string custom_url = "")
{
    return {{"pos", std::move(pos)}, {"customUrl", std::move(custom_url)}, {"keepInTray", true},
            {"autostart", true},     {"orderPopups", true},                {"zoom", 1.0},
            {"trayHintShown", false}};
}

TEST_F(SettingsCommandsTest, SetRejectsAnIllFormedRecordAndChangesNothing)
{
    const config::Settings before = stored();
    // Each value is either not an object or has a field of the wrong JSON type, such as a null
    // zoom or a numeric trayHintShown.
    for (const nlohmann::json& value :
         {nlohmann::json(nullptr), nlohmann::json("beta"), nlohmann::json(5), nlohmann::json{{"pos", 5}},
          nlohmann::json{{"keepInTray", "yes"}}, nlohmann::json{{"zoom", nullptr}}, nlohmann::json{{"trayHintShown", 1}}}) {
        SCOPED_TRACE(value.dump());
        auto sent = send("tb_settings_set", {{"settings", value}}, settings_page, "settings");
        ASSERT_TRUE(sent.reply);
        EXPECT_FALSE(sent.reply->ok);
        // rfind(prefix, 0) == 0 checks that the payload starts with the prefix.
        EXPECT_EQ(sent.reply->payload.rfind("invalid args `settings` for command `tb_settings_set`: ", 0), 0u)
            << sent.reply->payload;
    }
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(settings_saved());
    EXPECT_TRUE(login_item->switches.empty());
}

TEST_F(SettingsCommandsTest, CustomAddressMustBeAnHttpsPosAddress)
{
    const std::string message = "Custom address must start with https:// and be on " + std::string(config::pos_domain);
    // The same message covers plain http, another domain, a non-URL, an empty string and a host
    // that only starts with the POS domain; nothing is saved after any of them.
    for (const std::string address : {"http://shop.tabropos.example/", "https://shop.example.com/", "not a url", "",
                                      "https://tabropos.example.evil.example/"}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(rejected_with(send("tb_settings_set", {{"settings", record("custom", address)}}).reply, message));
        EXPECT_FALSE(settings_saved());
    }
    // Under another POS the custom address is kept exactly as sent.
    EXPECT_TRUE(resolved_with(send("tb_settings_set", {{"settings", record("beta", "not a url")}}).reply, "null"));
    EXPECT_EQ(stored().custom_url, "not a url");
    EXPECT_TRUE(settings_saved());
}

// Presets zoom 1.5 and the tray hint, then sends a record that changes all seven fields. Only pos,
// customUrl and the three flags are stored. Zoom stays 1.5 and the hint stays true, in memory and
// in the file, despite the record's 3.0 and false.
TEST_F(SettingsCommandsTest, SetStoresFiveValuesAndKeepsZoomAndTrayHint)
{
    {
        auto s = state->settings.lock();
        s->zoom = 1.5;
        s->tray_hint_shown = true;
    }
    nlohmann::json next = {{"pos", "production"}, {"customUrl", "x"}, {"keepInTray", false}, {"autostart", false},
                           {"orderPopups", false}, {"zoom", 3.0},     {"trayHintShown", false}};
    EXPECT_TRUE(resolved_with(send("tb_settings_set", {{"settings", next}}, settings_page, "settings").reply, "null"));

    config::Settings expected{"production", "x", false, false, false, 1.5, true};
    EXPECT_EQ(stored(), expected);
    const auto file = nlohmann::json::parse(read_file(settings_path()));
    EXPECT_EQ(file["pos"], "production");
    EXPECT_EQ(file["zoom"], 1.5);
    EXPECT_EQ(file["trayHintShown"], true);
    // autostart false reaches the login item as one switch.
    EXPECT_EQ(login_item->switches, std::vector<bool>{false});

    // Absent keys take the defaults, not the stored values.
    EXPECT_TRUE(resolved_with(send("tb_settings_set", {{"settings", {{"pos", "beta"}}}}).reply, "null"));
    // Only pos was sent: customUrl falls back to empty and the three flags to true, while zoom and
    // the hint keep the stored 1.5 and true.
    expected = config::Settings{"beta", "", true, true, true, 1.5, true};
    EXPECT_EQ(stored(), expected);
}

TEST_F(SettingsCommandsTest, MainWindowMovesOnlyWhenTheStartAddressChanges)
{
    auto main = main_window();
    // An ASSERT inside the lambda only leaves the lambda; the failure is still recorded and the
    // test goes on.
    auto set = [&](const nlohmann::json& value) {
        ASSERT_TRUE(resolved_with(send("tb_settings_set", {{"settings", value}}, settings_page, "settings").reply, "null"));
    };

    set(record("beta"));  // the stored pos already
    set(record("beta", "https://shop.tabropos.example/"));  // custom address alone, not in use
    EXPECT_TRUE(main->navigations.empty());

    set(record("production"));
    // Moving to production navigates once, to the start address computed from the new settings,
    // which starts with launch_url.
    ASSERT_EQ(main->navigations.size(), 1u);
    EXPECT_EQ(main->navigations.back(), config::start_url(stored(), machine, "3.1.1"));
    EXPECT_EQ(main->navigations.back().rfind(std::string(config::launch_url), 0), 0u);

    set(record("production"));
    // The same record again leaves the start address unchanged, so there is no second navigation.
    EXPECT_EQ(main->navigations.size(), 1u);

    set(record("custom", "https://shop.tabropos.example/till"));
    ASSERT_EQ(main->navigations.size(), 2u);
    EXPECT_EQ(main->navigations.back(), "https://shop.tabropos.example/till");

    // Only blanks around it changed: still a change, and the address is the normalised one.
    set(record("custom", "  https://shop.tabropos.example/till\t"));
    ASSERT_EQ(main->navigations.size(), 3u);
    EXPECT_EQ(main->navigations.back(), "https://shop.tabropos.example/till");
    // The window is moved only by navigation, never by running a script in it.
    EXPECT_TRUE(main->scripts.empty());
}

TEST_F(SettingsCommandsTest, SetWithoutAMainWindowStillSaves)
{
    // No main window exists here, yet the call resolves and the file is written.
    EXPECT_TRUE(resolved_with(send("tb_settings_set", {{"settings", record("production")}}).reply, "null"));
    EXPECT_TRUE(settings_saved());
}

// The save fails because the settings path lies under a regular file. The reply is a rejection,
// yet the new pos stays in memory. The failing app's main window is not navigated and the login
// item is not switched.
TEST_F(SettingsCommandsTest, FailedSaveIsReportedAndTouchesNeitherWindowNorLoginItem)
{
    write_file(folder / "file", "x");
    auto other = std::make_shared<state::AppState>(config::Settings{}, machine, nullptr,
                                                 std::make_shared<config::SettingsFile>(folder / "file" / "s.json"));
    FakeApp failing;
    failing.manage<state::AppState>(other);
    failing.manage<framework::LoginItem>(login_item);
    framework::WindowOptions options;
    options.label = "main";
    failing.create_window(options);
    auto handler_of_failing = lib::make_invoke_handler(failing);
    Answer answer;
    ASSERT_TRUE(handler_of_failing(framework::Invocation("tb_settings_set", {{"settings", record("production")}},
                                                         std::make_shared<FakePage>("settings", settings_page),
                                                         answer.responder())));
    auto reply = answer.wait();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(other->settings.lock()->pos, "production");
    EXPECT_TRUE(failing.fake_window("main")->navigations.empty());
    EXPECT_TRUE(login_item->switches.empty());
}

}  // namespace
}  // namespace tabro::test
