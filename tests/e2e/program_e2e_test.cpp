// The real program under Xvfb: what a first start leaves behind, the machine id when the OS
// id is hidden, the single instance, and a fatal start.

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "e2e/program_run.hpp"
#include "support/temp_folder.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;

// wait_for_log and ends_with match against this text alone, without the time stamp in front of it.
const std::string start_line = "[tabro_desktop_lib][INFO] Tabro desktop 3.1.1 starting";
const std::string id_warning = "[tabro_desktop_lib::machine][WARN] machine id: OS id unavailable, using a stored random id";

// The stamp is a bracketed date of 10 characters and a bracketed time of 8, 22 characters in all.
// The line must hold exactly the stamp followed by `rest`.
bool is_stamped(const std::string& line, const std::string& rest)
{
    static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\])");
    return std::regex_search(line, stamp) && line.size() == 22 + rest.size() && line.substr(22) == rest;
}

class ProgramE2e : public ::testing::Test {
protected:
    std::unique_ptr<Child> start(const std::string& name, const std::vector<std::string>& args = {},
                                 const std::vector<Binding>& bindings = {})
    {
        return std::make_unique<Child>(program_command(args, bindings), home.environment(), outputs.path(), name);
    }

    // Empty files over both places the OS machine id is read from.
    std::vector<Binding> hidden_os_id()
    {
        // A binding is added only for targets that exist, since binding onto a missing file fails
        // and the script exits 96.
        write_file(outputs / "empty", "");
        std::vector<Binding> bindings;
        for (const char* target : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
            if (std::filesystem::exists(target)) bindings.push_back({outputs / "empty", target});
        return bindings;
    }

    IsolatedHome home;
    TempFolder outputs;
};

TEST_F(ProgramE2e, FirstStartWritesTheStartLineFirstAndNoStateFiles)
{
    auto first = start("first");
    ASSERT_TRUE(home.wait_for_log(start_line)) << first->output();
    const auto lines = home.log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(is_stamped(lines[0], start_line)) << lines[0];
    EXPECT_TRUE(first->running()) << first->output();
    EXPECT_FALSE(std::filesystem::exists(home.config_folder() / "settings.json"));
    EXPECT_FALSE(std::filesystem::exists(home.config_folder() / "machine-id"));
    // The setup step ends by bringing the login item in line with the default "autostart" on.
    const auto entry = home.root() / "config" / "autostart" / "com.tabro.desktop.desktop";
    // Polls every 50 ms for up to 30 s, then checks that settings.json is still absent once the
    // setup has ended.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(entry) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_FALSE(std::filesystem::exists(home.config_folder() / "settings.json"));
}

TEST_F(ProgramE2e, HiddenOsIdGivesAStoredIdThatTheNextStartReuses)
{
    std::string id;
    {
        // The scope ends the first child before the second starts; while it ran, the second would
        // end as a second instance.
        auto first = start("first", {}, hidden_os_id());
        ASSERT_TRUE(home.wait_for_log(start_line)) << first->output();
        const auto lines = home.log_lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(is_stamped(lines[0], id_warning)) << lines[0];
        EXPECT_TRUE(is_stamped(lines[1], start_line)) << lines[1];
        id = read_file(home.config_folder() / "machine-id");
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{64}"))) << id;
    }
    // The second run's lines begin at index `before`, so its first line must be the start line
    // with no warning before it.
    const std::size_t before = home.log_lines().size();
    auto second = start("second", {}, hidden_os_id());
    ASSERT_TRUE(home.wait_for_log(start_line, 2)) << second->output();
    const auto lines = home.log_lines();
    ASSERT_GT(lines.size(), before);
    EXPECT_TRUE(is_stamped(lines[before], start_line)) << lines[before];
    std::size_t warnings = 0;
    // One warning in the whole log: the second run reuses the stored id without warning.
    for (const auto& line : lines) warnings += line.ends_with(id_warning) ? 1 : 0;
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(read_file(home.config_folder() / "machine-id"), id);
}

TEST_F(ProgramE2e, SecondStartEndsWithZeroWhileTheFirstRuns)
{
    auto first = start("first");
    ASSERT_TRUE(home.wait_for_log(start_line)) << first->output();
    auto second = start("second", {"--hidden"});
    const auto code = second->wait_exit(30s);
    ASSERT_TRUE(code.has_value()) << "the second start did not end";
    EXPECT_EQ(*code, 0) << second->output();
    EXPECT_TRUE(first->running());
    // The second start ended before its setup: the log holds one start only.
    std::this_thread::sleep_for(300ms);
    std::size_t starts = 0;
    for (const auto& line : home.log_lines()) starts += line.ends_with(start_line) ? 1 : 0;
    EXPECT_EQ(starts, 1u);
}

TEST_F(ProgramE2e, NoDisplayIsAFatalBuildError)
{
    // environment(false) removes DISPLAY and WAYLAND_DISPLAY, so the program cannot reach any
    // display.
    Child child(program_command(), home.environment(false), outputs.path(), "nodisplay");
    const auto code = child.wait_exit(30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 101);
    EXPECT_NE(child.output().find("error while building Tabro: cannot open the display"), std::string::npos)
        << child.output();
}

}  // namespace
}  // namespace tabro::test
