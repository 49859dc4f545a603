// The real program's main window on the X server of the test: shown on a normal start, kept
// off screen by "--hidden", brought back by a second start, and hidden into the tray on a
// close request with the notice shown once, even by a notification server that never answers.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/program_run.hpp"
#include "x11/x_windows.hpp"
#include "support/notify_monitor.hpp"
#include "support/private_bus.hpp"
#include "support/silent_notification_server.hpp"
#include "support/temp_folder.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;

const std::string title = "Tabro";
const std::string notifications = "org.freedesktop.Notifications";
const std::string hint_title = "Tabro is still running";
const std::string hint_body = "Orders keep printing. Open Tabro from the tray icon, or quit it there.";

class MainWindowE2e : public ::testing::Test {
protected:
    std::unique_ptr<Child> start(const std::string& name, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env)
    {
        return std::make_unique<Child>(program_command(args), env, outputs.path(), name);
    }
    std::unique_ptr<Child> start(const std::string& name, const std::vector<std::string>& args = {})
    {
        return start(name, args, home.environment());
    }

    // The setup step ends with the login item, after the main window is built.
    bool set_up_done() const
    {
        const auto entry = home.root() / "config" / "autostart" / "com.tabro.desktop.desktop";
        return eventually([&] { return std::filesystem::exists(entry); });
    }

    // Starts a session bus of the test's own; the program's environment on it.
    std::vector<std::string> own_bus_environment()
    {
        bus = std::make_unique<PrivateBus>(bus_folder.path());
        EXPECT_FALSE(bus->address().empty());
        return with_variable(home.environment(), "DBUS_SESSION_BUS_ADDRESS", bus->address());
    }

    IsolatedHome home;
    TempFolder outputs;
    TempFolder bus_folder;
    std::unique_ptr<PrivateBus> bus;
};

TEST_F(MainWindowE2e, ShownOnANormalStartAndOnlyTheExactHiddenWordKeepsItOff)
{
    struct Case {
        std::vector<std::string> args;
        bool shown;
    };
    const std::vector<Case> cases{{{}, true}, {{"--hidden"}, false}, {{"--HIDDEN"}, true}, {{"--hidden=1"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no argument" : c.args[0]);
        IsolatedHome own;
        Child program(program_command(c.args), own.environment(), outputs.path(), "program");
        const auto entry = own.root() / "config" / "autostart" / "com.tabro.desktop.desktop";
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(entry); })) << program.output();
        if (c.shown) {
            EXPECT_TRUE(eventually([&] { return x_window_shown(program.pid(), title); })) << program.output();
        } else {
            EXPECT_FALSE(x_window_shown(program.pid(), title));
        }
        EXPECT_TRUE(program.running()) << program.output();
    }
}

TEST_F(MainWindowE2e, ASecondStartBringsTheHiddenWindowForwardAndEnds)
{
    auto first = start("first", {"--hidden"});
    ASSERT_TRUE(set_up_done()) << first->output();
    ASSERT_FALSE(x_window_shown(first->pid(), title));

    // Its own "--hidden" changes nothing: the running window comes forward.
    auto second = start("second", {"--hidden"});
    const auto code = second->wait_exit(30s);
    ASSERT_TRUE(code.has_value()) << "the second start did not end";
    EXPECT_EQ(*code, 0) << second->output();
    EXPECT_TRUE(eventually([&] { return x_window_shown(first->pid(), title); })) << first->output();
    EXPECT_EQ(x_windows_of(first->pid(), title).size(), 1u);
    EXPECT_TRUE(first->running());
}

TEST_F(MainWindowE2e, CloseHidesIntoTheTrayWithTheNoticeOnce)
{
    // A bus of this test's own with a notification server, watched for Notify calls.
    const auto env = own_bus_environment();
    NotifyMonitor monitor(bus->address());
    ASSERT_TRUE(monitor.active());
    Child daemon({"/usr/lib/notification-daemon/notification-daemon"}, env, outputs.path(), "notification-daemon");
    ASSERT_TRUE(eventually([&] { return bus->has_owner(notifications); })) << daemon.output();

    auto program = start("program", {}, env);
    ASSERT_TRUE(set_up_done()) << program->output();
    ASSERT_TRUE(eventually([&] { return x_window_shown(program->pid(), title); })) << program->output();
    const auto hints = [&] {
        std::size_t n = 0;
        for (const auto& call : monitor.calls()) n += call.summary == hint_title && call.body == hint_body ? 1 : 0;
        return n;
    };

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("close " + std::to_string(round));
        const auto windows = x_windows_of(program->pid(), title);
        ASSERT_EQ(windows.size(), 1u);
        ASSERT_TRUE(x_close_request(windows[0].id));
        EXPECT_TRUE(eventually([&] { return !x_window_shown(program->pid(), title); })) << program->output();
        EXPECT_TRUE(eventually([&] { return hints() >= 1; })) << program->output();
        EXPECT_TRUE(program->running()) << program->output();
        const auto settings = nlohmann::json::parse(read_file(home.config_folder() / "settings.json"), nullptr, false);
        EXPECT_EQ(settings.value("trayHintShown", false), true) << settings.dump();

        // A second start brings it back for the next close.
        auto again = start("again", {}, env);
        ASSERT_EQ(again->wait_exit(30s), std::optional<int>(0)) << again->output();
        ASSERT_TRUE(eventually([&] { return x_window_shown(program->pid(), title); })) << program->output();
    }
    // The notice came with the first close only; any from the second would be on the bus by
    // now, as the window came back after it.
    EXPECT_EQ(hints(), 1u);
    std::size_t others = monitor.calls().size() - hints();
    EXPECT_EQ(others, 0u);
}

// The notice goes to a server that takes the call and never answers. The program gives up on
// it only at D-Bus's time limit (25 s a call), with a "notification: " line in its log; until
// then the window comes back on a second start and hides again on the next close.
TEST_F(MainWindowE2e, ANotificationServerThatNeverAnswersHoldsUpNoWindow)
{
    const auto env = own_bus_environment();
    SilentNotificationServer server(bus->address());
    ASSERT_TRUE(server.serving());

    auto program = start("program", {}, env);
    ASSERT_TRUE(set_up_done()) << program->output();
    ASSERT_TRUE(eventually([&] { return x_window_shown(program->pid(), title); })) << program->output();
    const auto close = [&] {
        const auto windows = x_windows_of(program->pid(), title);
        return windows.size() == 1 && x_close_request(windows[0].id) &&
               eventually([&] { return !x_window_shown(program->pid(), title); });
    };

    ASSERT_TRUE(close()) << program->output();
    ASSERT_TRUE(eventually([&] { return !server.calls().empty(); })) << program->output();
    auto again = start("again", {}, env);
    ASSERT_EQ(again->wait_exit(30s), std::optional<int>(0)) << again->output();
    ASSERT_TRUE(eventually([&] { return x_window_shown(program->pid(), title); })) << program->output();
    ASSERT_TRUE(close()) << program->output();

    const auto settings = nlohmann::json::parse(read_file(home.config_folder() / "settings.json"), nullptr, false);
    EXPECT_EQ(settings.value("trayHintShown", false), true) << settings.dump();
    EXPECT_EQ(server.calls().size(), 1u) << "the first call is still held; the second close sends nothing";
    for (const auto& line : home.log_lines())
        EXPECT_EQ(line.find("notification: "), std::string::npos) << "the program gave up on the call first: " << line;
    EXPECT_TRUE(program->running()) << program->output();
}

}  // namespace
}  // namespace tabro::test
