/*
 * Sends close requests and other events through on_window_event on fake windows to check what
 * closing the main window does. With keep-in-tray on, the close is prevented and the window
 * hidden. The first such close also sets the tray-hint flag, saves it to settings.json in the
 * fixture folder and shows one notice, and the notice goes out only after the settings lock is
 * released. With keep-in-tray off the app exits with code 0, and other windows and other events
 * are ignored; a broken settings lock makes the handler throw BrokenLock.
 */
#include "ui/main_window_close.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>

#include "ui/main_window.hpp"
#include "ui_fixture.hpp"

namespace tabro::ui {
namespace {

using framework::WindowEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

class MainWindowClose : public test::UiTest {
protected:
    void SetUp() override
    {
        std::vector<std::string> args{"--hidden"};
        // build_main_window returns an error only when it fails, so a false result means the main
        // window exists. The --hidden argument keeps the window from being shown.
        ASSERT_FALSE(build_main_window(app, args));
        main = window("main");
    }

    // Raises a close request the way the framework would and reports whether the handler prevented
    // it. The tests use this result to tell hiding apart from closing.
    bool close(framework::Window& w)
    {
        WindowEvent event(WindowEvent::Kind::close_requested);
        on_window_event(app, w, event);
        return event.close_prevented();
    }

    // Reads the file back from disk, so a test sees what was actually saved rather than the
    // settings in memory.
    nlohmann::json saved() { return nlohmann::json::parse(test::read_file(folder / "settings.json")); }

    std::shared_ptr<test::FakeWindow> main;
};

TEST_F(MainWindowClose, KeepInTrayHidesAndTellsTheUserOnce)
{
    main->show();
    // Clearing the recorded calls leaves only the calls the close itself makes.
    main->calls.clear();

    EXPECT_TRUE(close(*main));
    EXPECT_THAT(main->calls, ElementsAre("hide"));
    EXPECT_FALSE(main->visible);
    EXPECT_THAT(notifier->shown, ElementsAre(Pair("Tabro is still running",
                                                  "Orders keep printing. Open Tabro from the tray icon, or quit it there.")));
    EXPECT_TRUE(state->settings.lock()->tray_hint_shown);
    EXPECT_EQ(saved()["trayHintShown"], true);
    EXPECT_EQ(saved()["keepInTray"], true);

    // The second close only hides.
    main->show();
    EXPECT_TRUE(close(*main));
    EXPECT_FALSE(main->visible);
    EXPECT_EQ(notifier->shown.size(), 1u);
    EXPECT_THAT(app.exit_codes, IsEmpty());
}

// The notice talks to another process, which may not answer: a reader of the settings on
// another thread gets them while the notice is handed over, already saying it was shown.
TEST_F(MainWindowClose, TheNoticeIsHandedOverAfterTheSettingsAreLetGo)
{
    std::optional<bool> seen;
    std::future<bool> reader;  // outlives the close, so a reader still waiting cannot stall it
    // The fake notifier runs this while the notice is handed over. The reader thread can take the
    // lock only if the close has already released it. The 30-second wait makes the test fail
    // instead of hanging when the lock is still held.
    notifier->on_notify = [&] {
        reader = std::async(std::launch::async, [&] { return state->settings.lock()->tray_hint_shown; });
        if (reader.wait_for(std::chrono::seconds(30)) == std::future_status::ready) seen = reader.get();
    };
    EXPECT_TRUE(close(*main));
    ASSERT_EQ(notifier->shown.size(), 1u);
    EXPECT_EQ(seen, std::optional<bool>(true)) << "the settings were still locked while the notice was handed over";
}

TEST_F(MainWindowClose, HintAlreadyShownOnlyHidesAndWritesNothing)
{
    // With the hint already shown no setting changes, so nothing is saved and settings.json is
    // never created.
    state->settings.lock()->tray_hint_shown = true;
    EXPECT_TRUE(close(*main));
    EXPECT_THAT(main->calls, ElementsAre("hide"));
    EXPECT_THAT(notifier->shown, IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json"));
}

TEST_F(MainWindowClose, FailedSaveStillShowsTheNoticeAndKeepsTheFlagForThisRun)
{
    // A settings file that cannot be written: its folder is a plain file.
    test::write_file(folder / "blocked", "x");
    // A second app shares the fixture's notifier but keeps its settings at a path that runs
    // through a plain file, so the save must fail. The flag is still set in memory, the notice is
    // still shown and the app does not exit.
    test::FakeApp other;
    auto st = std::make_shared<state::AppState>(config::default_settings(), test::test_machine_id, nullptr,
                                              std::make_shared<config::SettingsFile>(folder / "blocked" / "settings.json"));
    other.manage(st);
    other.manage(std::static_pointer_cast<framework::Notifier>(notifier));
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<framework::Window>>(other.create_window({.label = "main"})));
    auto w = other.fake_window("main");

    WindowEvent event(WindowEvent::Kind::close_requested);
    on_window_event(other, *w, event);
    EXPECT_TRUE(event.close_prevented());
    EXPECT_TRUE(st->settings.lock()->tray_hint_shown);
    EXPECT_EQ(notifier->shown.size(), 1u);
    EXPECT_THAT(other.exit_codes, IsEmpty());
}

TEST_F(MainWindowClose, WithoutKeepInTrayTheProgramEnds)
{
    state->settings.lock()->keep_in_tray = false;
    // A false result means the close went ahead.
    EXPECT_FALSE(close(*main));
    EXPECT_THAT(app.exit_codes, ElementsAre(0));
    EXPECT_THAT(main->calls, IsEmpty());  // not hidden first
    EXPECT_THAT(notifier->shown, IsEmpty());
}

TEST_F(MainWindowClose, OtherWindowsAndOtherEventsAreLeftAlone)
{
    state->settings.lock()->keep_in_tray = false;
    // keep_in_tray is off, so a close handled as the main window's would record an exit; none may
    // appear for these labels.
    for (const char* label : {"settings", "popup-1"}) {
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<framework::Window>>(app.create_window({.label = label})));
        EXPECT_FALSE(close(*window(label)));
    }
    WindowEvent destroyed(WindowEvent::Kind::destroyed);
    on_window_event(app, *main, destroyed);
    EXPECT_THAT(app.exit_codes, IsEmpty());
    EXPECT_THAT(main->calls, IsEmpty());
}

TEST_F(MainWindowClose, BrokenSettingsLockIsFatal)
{
    // Throwing while the guard is held leaves the settings lock broken. The close handler's next
    // lock then throws before the window is touched.
    try {
        auto guard = state->settings.lock();
        throw std::runtime_error("half-written");
    } catch (const std::runtime_error&) {
    }
    EXPECT_THROW(close(*main), runtime::BrokenLock);
    EXPECT_THAT(main->calls, IsEmpty());
}

}  // namespace
}  // namespace tabro::ui
