/*
 * Tests writing the XDG autostart entry. autostart_entry builds the desktop-entry text, or nothing
 * for a relative program path. exec_argument quotes one Exec argument, or fails if it cannot be
 * written. XdgAutostart::set_enabled writes or removes the entry file, returning nullopt on
 * success or an error text, and for_running_program chooses the entry path and program itself. The
 * tests check the exact text, the quoting rules, a real launch through GLib, idempotence, failures
 * and unwritable folders.
 */
#include "framework/xdg_autostart.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace tabro::framework {
namespace {

using test::ScopedEnv;
using test::TempFolder;

// A missing file gives an empty string, which the polling loop relies on.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(AutostartEntryTest, ExactFileForAPlainPath)
{
    // Exec is the program followed by its arguments, separated by single spaces.
    EXPECT_EQ(autostart_entry("Tabro", "/usr/bin/tabro_desktop", {"--hidden"}),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tabro\n"
              "Exec=/usr/bin/tabro_desktop --hidden\n"
              "Terminal=false\n");
    // A relative program path yields no entry at all.
    EXPECT_FALSE(autostart_entry("Tabro", "relative/tabro", {"--hidden"}));
}

TEST(AutostartEntryTest, ExecArgumentsQuotedAndEscaped)
{
    // Input as the program sees it; output as it stands in the file (Exec quoting, then the
    // key file's own backslash escapes on top).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/tabro", "/usr/bin/tabro"},
        {"/opt/My Apps/tabro", R"("/opt/My Apps/tabro")"},
        {"/opt/a$b", R"("/opt/a\\$b")"},
        {"/opt/a\\b", R"("/opt/a\\\\b")"},
        {"/opt/a\"b", R"("/opt/a\\"b")"},
        {"/opt/a`b", R"("/opt/a\\`b")"},
        {"/opt/it's", R"("/opt/it's")"},
        {"/opt/100%", "/opt/100%%"},
        {"/opt/50% off", R"("/opt/50%% off")"},
        {"/opt/a;b|c&d", R"("/opt/a;b|c&d")"},
        {"/opt/tab\there", R"("/opt/tab\there")"},
        {"/opt/line\nbreak", R"("/opt/line\nbreak")"},
        {"/opt/caf\xc3\xa9", "/opt/caf\xc3\xa9"},
        {"", R"("")"},
    };
    // Quoting is needed for a space, shell-special characters, a quote or a control escape. Inside
    // quotes, $, backslash, double quote and backtick get a backslash, and the key file then
    // doubles each backslash: "/opt/a$b" becomes "\$" and then "\\$". % is always doubled so it is
    // not read as a field code.
    for (const auto& [input, expected] : cases) EXPECT_EQ(exec_argument(input), expected) << input;
    // Invalid UTF-8, NUL, bell and carriage return cannot be written in any form, so nothing is
    // returned.
    for (const std::string& bad : std::vector<std::string>{"/opt/\xff", std::string("/opt/a\0b", 8), "/opt/bell\a", "/opt/cr\r"})
        EXPECT_FALSE(exec_argument(bad)) << "cannot be written: " << bad;
}

// The entry is read back by GLib's desktop-entry code and launched: the program must start
// with exactly its own path and "--hidden", however odd the path.
TEST(AutostartEntryTest, EntryLaunchesTheProgramWithItsArguments)
{
    TempFolder folder;
    // The folder name mixes spaces, quotes, $, a backtick, a backslash, # and a tab, so any
    // quoting slip changes what the shell or GLib sees.
    const auto dir = folder / "My Apps $HOME `id` 'q' \"dq\" back\\slash #x \t(x)";
    std::filesystem::create_directories(dir);
    const auto program = dir / "tabro";
    const auto seen = folder / "argv.txt";
    {
        std::ofstream script(program);
        // The script writes $0 and then each argument on its own line to the seen file.
        script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << seen.string() << "'\n";
    }
    // owner_all makes the script executable for the launch.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    XdgAutostart item(folder / "autostart" / "com.tabro.test.desktop", "Tabro", program, {"--hidden"});
    ASSERT_EQ(item.set_enabled(true), std::nullopt);

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(item.entry_file().c_str());
    ASSERT_NE(info, nullptr) << read_file(item.entry_file());
    GError* error = nullptr;
    // The launch is asynchronous, so the result is polled below.
    ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
    g_object_unref(info);

    // Waits up to 100 rounds of 50 ms, which is 5 seconds, for the script's output to appear.
    for (int i = 0; i < 100 && read_file(seen).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(seen), program.string() + "\n--hidden\n");
}

TEST(XdgAutostartTest, OnAndOffAreIdempotent)
{
    TempFolder folder;
    const auto file = folder / "config" / "autostart" / "com.tabro.test.desktop";
    XdgAutostart item(file, "Tabro", "/opt/tabro/tabro_desktop", {"--hidden"});

    EXPECT_EQ(item.set_enabled(false), std::nullopt) << "a missing entry is already off";
    EXPECT_EQ(item.set_enabled(true), std::nullopt);
    const std::string written = read_file(file);
    EXPECT_NE(written.find("Exec=/opt/tabro/tabro_desktop --hidden\n"), std::string::npos);
    EXPECT_EQ(item.set_enabled(true), std::nullopt);
    // A second enable leaves the file byte-identical.
    EXPECT_EQ(read_file(file), written);
    EXPECT_EQ(item.set_enabled(false), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(item.set_enabled(false), std::nullopt);

    // Only the entry ever sits in the folder: no temporary file is left behind.
    EXPECT_EQ(item.set_enabled(true), std::nullopt);
    // After enabling, the directory must list exactly the entry and nothing else.
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) files.push_back(e.path());
    EXPECT_EQ(files, std::vector<std::filesystem::path>{file});
}

TEST(XdgAutostartTest, FailuresComeBackAsText)
{
    TempFolder folder;
    // The autostart "folder" is a file: nothing can be created below it.
    std::ofstream(folder / "autostart") << "not a folder";
    XdgAutostart blocked(folder / "autostart" / "com.tabro.test.desktop", "Tabro", "/opt/tabro", {"--hidden"});
    auto error = blocked.set_enabled(true);
    ASSERT_TRUE(error);
    // The error text names the path that blocks the folder.
    EXPECT_NE(error->find((folder / "autostart").string()), std::string::npos) << *error;

    // The entry's place is taken by a folder: writing and removing both fail, and the
    // temporary file does not stay.
    const auto taken = folder / "taken" / "com.tabro.test.desktop";
    // "inside" makes the folder non-empty, so it can neither be replaced by the file nor removed.
    std::filesystem::create_directories(taken / "inside");
    XdgAutostart item(taken, "Tabro", "/opt/tabro", {"--hidden"});
    auto write_error = item.set_enabled(true);
    ASSERT_TRUE(write_error);
    EXPECT_NE(write_error->find("cannot write " + taken.string()), std::string::npos) << *write_error;
    auto remove_error = item.set_enabled(false);
    ASSERT_TRUE(remove_error);
    EXPECT_NE(remove_error->find("cannot remove " + taken.string()), std::string::npos) << *remove_error;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder / "taken")) ++entries;
    // Only the folder itself remains, so the failed write cleaned up its temporary file.
    EXPECT_EQ(entries, 1u);

    XdgAutostart unnamed({}, "Tabro", "/opt/tabro", {"--hidden"});
    // An empty entry path is reported as "no config folder".
    EXPECT_EQ(unnamed.set_enabled(true), "no config folder");

    // exec_argument cannot write this program path, so enabling fails and no file appears.
    XdgAutostart unwritable_path(folder / "x.desktop", "Tabro", "/opt/\xff", {"--hidden"});
    EXPECT_TRUE(unwritable_path.set_enabled(true));
    EXPECT_FALSE(std::filesystem::exists(folder / "x.desktop"));
}

// Runs `fn` as a user without rights on root's files: in a child that drops to "nobody" when
// the tests run as root (root writes anywhere), else right here.
std::string as_unprivileged_user(const std::function<std::string()>& fn)
{
    if (::geteuid() != 0) return fn();
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // The group is changed first, because once the user is dropped the process may no longer
        // change its group.
        std::string result = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? fn() : "cannot drop rights";
        (void)!::write(out[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof(buffer))) > 0) result.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

TEST(XdgAutostartTest, FolderWithoutWriteAccessGivesTheSystemText)
{
    TempFolder folder;
    const auto autostart = folder / "autostart";
    std::filesystem::create_directories(autostart);
    std::ofstream(autostart / "com.tabro.test.desktop") << "[Desktop Entry]\n";
    using std::filesystem::perms;
    // Others may pass through the temp folder and read and enter autostart, but may not write
    // there, so creating or removing the entry must fail.
    std::filesystem::permissions(folder.path(), perms::owner_all | perms::group_exec | perms::others_exec);
    std::filesystem::permissions(autostart, perms::owner_read | perms::owner_exec | perms::group_exec |
                                                perms::others_read | perms::others_exec);

    const std::string result = as_unprivileged_user([&] {
        XdgAutostart item(autostart / "com.tabro.test.desktop", "Tabro", "/opt/tabro", {"--hidden"});
        // Both calls run as the same unprivileged user, and their answers are joined with "|".
        return item.set_enabled(true).value_or("(none)") + "|" + item.set_enabled(false).value_or("(none)");
    });
    // Giving the owner write access again lets the temporary folder be cleaned up.
    std::filesystem::permissions(autostart, perms::owner_all);
    const auto entry = (autostart / "com.tabro.test.desktop").string();
    EXPECT_EQ(result, "cannot write " + entry + ": Permission denied|cannot remove " + entry + ": Permission denied");
    // The existing entry must survive both failed calls unchanged.
    EXPECT_EQ(read_file(autostart / "com.tabro.test.desktop"), "[Desktop Entry]\n");
}

TEST(XdgAutostartTest, RunningProgramUnderTheXdgConfigFolder)
{
    TempFolder folder;
    {
        ScopedEnv config("XDG_CONFIG_HOME", (folder / "cfg").string());
        // The entry is XDG_CONFIG_HOME/autostart/<id>.desktop, and the program is the one
        // /proc/self/exe points to.
        auto item = XdgAutostart::for_running_program("com.tabro.test", "Tabro", {"--hidden"});
        EXPECT_EQ(item.entry_file(), folder / "cfg" / "autostart" / "com.tabro.test.desktop");
        ASSERT_EQ(item.set_enabled(true), std::nullopt);
        const auto self = std::filesystem::read_symlink("/proc/self/exe");
        EXPECT_NE(read_file(item.entry_file()).find("Exec=" + *exec_argument(self.string()) + " --hidden\n"),
                  std::string::npos);
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, and HOME/.config is used instead.
        ScopedEnv config("XDG_CONFIG_HOME", "not/absolute");
        ScopedEnv home("HOME", folder.path().string());
        auto item = XdgAutostart::for_running_program("com.tabro.test", "Tabro", {"--hidden"});
        EXPECT_EQ(item.entry_file(), folder / ".config" / "autostart" / "com.tabro.test.desktop");
    }
}

}  // namespace
}  // namespace tabro::framework
