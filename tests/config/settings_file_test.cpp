/*
 * Tests how settings are loaded and saved. load_settings returns defaults, a rejected flag and an
 * error text when a file is present but not accepted, and it never writes. SettingsFile saves
 * through temporary files named ".<name>.tmp-<pid>-<n>" beside the real target, following links,
 * so a failed or killed save leaves the old file whole. Built with rejected set, it first copies
 * the rejected file to "<name>.bad" once. On construction it removes temporaries whose writer
 * process has ended. FileSizeLimit and the fork helpers make disk-full and crash cases repeatable.
 */
#include "config/settings_file.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "config/settings_reader.hpp"
#include "config/settings_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using tabro::config::load_settings;
using tabro::config::Settings;
using tabro::config::SettingsFile;
using tabro::config::write_settings;
using tabro::test::LogCapture;
using tabro::test::read_file;
using tabro::test::TempFolder;
using tabro::test::write_file;

namespace {

const Settings changed{"production", "", false, true, false, 1.5, true};

// Sorted, so comparisons do not depend on directory order.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Files may not grow past `bytes` while it lives: a write beyond fails with EFBIG, as a
// full disk would fail it half-way (works for root too, unlike a read-only folder).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ turns a write past the limit into an error instead of ending the test
        // process.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        // Only the soft limit changes; the kept hard limit lets the destructor restore the old
        // value.
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int);
};

// The id of a process that has ended and been reaped.
pid_t ended_process()
{
    // The child exits at once, and waitpid reaps it, so the returned id names a process that no
    // longer runs.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

TEST(LoadSettings, DefaultsUnlessTheFileHoldsAnAcceptedRecord)
{
    TempFolder folder;
    const auto path = folder / "settings.json";

    auto missing = load_settings(path);
    EXPECT_EQ(missing.settings, Settings{});
    EXPECT_FALSE(missing.rejected);
    // With no path, the result is the defaults and not rejected.
    EXPECT_FALSE(load_settings(std::nullopt).rejected);

    write_file(path, write_settings(changed));
    auto good = load_settings(path);
    EXPECT_EQ(good.settings, changed);
    EXPECT_FALSE(good.rejected);

    // A null zoom is refused as a whole record, and the error text names the key.
    write_file(path, R"({"zoom":null,"pos":"production"})");
    auto bad = load_settings(path);
    EXPECT_EQ(bad.settings, Settings{});
    EXPECT_TRUE(bad.rejected);
    EXPECT_NE(bad.error.find("zoom"), std::string::npos);
    EXPECT_EQ(read_file(path), R"({"zoom":null,"pos":"production"})");  // loading never writes

    fs::remove(path);
    // A folder in place of the file reads as missing, not as a rejected file.
    fs::create_directory(path);
    EXPECT_FALSE(load_settings(path).rejected);
}

TEST(SaveSettings, WritesTheRecordCreatingMissingFolders)
{
    TempFolder folder;
    const auto path = folder / "a" / "b" / "settings.json";
    SettingsFile file(path);
    EXPECT_EQ(file.save(changed), std::nullopt);
    EXPECT_EQ(read_file(path), write_settings(changed));
    // Only the settings file is left, so the temporary file was renamed into place.
    EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST(SaveSettings, ReportsWhyItCouldNotSave)
{
    SettingsFile no_folder(std::nullopt);
    EXPECT_EQ(no_folder.save(changed), "no config folder");

    TempFolder folder;
    write_file(folder / "plain", "x");
    SettingsFile under_a_file(folder / "plain" / "config" / "settings.json");
    const auto error = under_a_file.save(changed);
    ASSERT_TRUE(error);
    // A path component that is a plain file gives the standard ENOTDIR message as the error.
    EXPECT_EQ(*error, std::make_error_code(std::errc::not_a_directory).message());
}

TEST(SaveSettings, FailedWriteKeepsTheOldFileWholeAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    const auto path = folder / "settings.json";
    const std::string old = write_settings(Settings{});
    write_file(path, old);

    Settings big = changed;
    // 4000 characters cannot fit under the 1024-byte limit, so the temporary write fails partway.
    big.custom_url = std::string(4000, 'x');
    std::optional<std::string> error;
    {
        FileSizeLimit limit(1024);
        error = SettingsFile(path).save(big);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, std::make_error_code(std::errc::file_too_large).message());
    EXPECT_EQ(read_file(path), old);
    // The partial temporary file has been removed.
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"settings.json"});

    // The next save that can go through writes the current record.
    EXPECT_EQ(SettingsFile(path).save(big), std::nullopt);
    EXPECT_EQ(read_file(path), write_settings(big));
}

TEST(SaveSettings, ReplacesTheTargetOfASymbolicLinkAndKeepsItsPermissions)
{
    TempFolder folder;
    fs::create_directories(folder / "config");
    fs::create_directories(folder / "synced");
    const auto target = folder / "synced" / "tabro-settings.json";
    write_file(target, "{}");
    // 0600 on the target must survive the save even though new content replaces it.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const auto link = folder / "config" / "settings.json";
    fs::create_symlink("../synced/tabro-settings.json", link);

    EXPECT_EQ(SettingsFile(link).save(changed), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(read_file(target), write_settings(changed));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The temporary file was made beside the target, not beside the link, and it is gone.
    EXPECT_EQ(names_in(folder / "synced"), std::vector<std::string>{"tabro-settings.json"});

    // A dangling link gets its target created.
    fs::remove(target);
    EXPECT_EQ(SettingsFile(link).save(Settings{}), std::nullopt);
    EXPECT_EQ(read_file(target), write_settings(Settings{}));
}

TEST(SaveSettings, RejectedFileIsKeptOnceBeforeTheFirstOverwrite)
{
    TempFolder folder;
    const auto path = folder / "settings.json";
    // The trailing comma makes the file rejected.
    const std::string hand_edited = "{\"pos\": \"production\", \"zoom\": 1,}";
    write_file(path, hand_edited);
    // A ".bad" file from earlier is replaced by this run's copy.
    write_file(folder / "settings.json.bad", "an older one");
    LogCapture log;

    auto loaded = load_settings(path);
    ASSERT_TRUE(loaded.rejected);
    SettingsFile file(path, loaded.rejected);

    EXPECT_EQ(file.save(changed), std::nullopt);
    EXPECT_EQ(read_file(folder / "settings.json.bad"), hand_edited);
    EXPECT_EQ(read_file(path), write_settings(changed));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"settings.json", "settings.json.bad"}));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[tabro_desktop_lib][WARN] settings: settings.json could not be read as settings"),
              std::string::npos)
        << lines[0];

    // Later saves of this run overwrite only "settings.json".
    write_file(path, "garbage written meanwhile");
    EXPECT_EQ(file.save(Settings{}), std::nullopt);
    EXPECT_EQ(read_file(folder / "settings.json.bad"), hand_edited);
    // The copy is made once per SettingsFile, so later saves neither copy again nor log again.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(SaveSettings, AcceptedFileLeavesNoBadCopy)
{
    TempFolder folder;
    const auto path = folder / "settings.json";
    write_file(path, "{}");
    auto loaded = load_settings(path);
    SettingsFile file(path, loaded.rejected);
    EXPECT_EQ(file.save(changed), std::nullopt);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"settings.json"});
}

TEST(SaveSettings, RejectedLinkTargetIsCopiedAndTheLinkStays)
{
    TempFolder folder;
    const auto target = folder / "elsewhere.json";
    // A UTF-8 byte-order mark makes the file rejected. The ".bad" copy is placed beside the link
    // and holds the target's bytes.
    write_file(target, "\xEF\xBB\xBF{}");
    const auto link = folder / "settings.json";
    fs::create_symlink(target, link);
    LogCapture log;

    SettingsFile file(link, load_settings(link).rejected);
    EXPECT_EQ(file.save(changed), std::nullopt);
    EXPECT_EQ(read_file(folder / "settings.json.bad"), "\xEF\xBB\xBF{}");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(read_file(target), write_settings(changed));
}

TEST(SaveSettings, WithoutRoomForTheCopyTheRejectedFileIsNotOverwritten)
{
    TempFolder folder;
    const auto path = folder / "settings.json";
    // 3000 characters make the ".bad" copy itself exceed the 1024-byte limit, so the save fails
    // before touching the rejected file.
    const std::string hand_edited = "{\"customUrl\": \"" + std::string(3000, 'y') + "\", \"zoom\": null}";
    write_file(path, hand_edited);
    SettingsFile file(path, load_settings(path).rejected);
    std::optional<std::string> error;
    {
        FileSizeLimit limit(1024);
        error = file.save(changed);
    }
    EXPECT_TRUE(error);
    EXPECT_EQ(read_file(path), hand_edited);
    // Neither a partial ".bad" copy nor a temporary file is left behind.
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"settings.json"});
}

TEST(SaveSettings, TemporaryFilesOfAWriterThatIsGoneAreRemovedAtStart)
{
    TempFolder folder;
    const auto path = folder / "settings.json";
    write_file(path, "{}");
    const std::string gone = std::to_string(ended_process());
    // The parent of the test process is still running, so its temporaries must stay.
    const std::string running = std::to_string(::getppid());
    // These names carry the temporary pattern and an ended writer's id, so construction removes
    // them.
    const std::vector<std::string> removed = {".settings.json.tmp-" + gone + "-0",
                                              ".settings.json.bad.tmp-" + gone + "-7"};
    const std::vector<std::string> kept = {
        ".settings.json.tmp-" + running + "-3",  // a writer that still runs
        ".settings.json.tmp-x-1",                // not a name this program gives
        ".settings.json.tmp-" + gone,            // nor is this
        ".machine-id.tmp-" + gone + "-0",        // another file's
        "notes.txt",
        "settings.json",
    };
    for (const auto& name : removed) write_file(folder / name, "{\"pos\":");
    for (const auto& name : kept) write_file(folder / name, "x");

    // Construction alone does the cleanup; no save is made.
    SettingsFile file(path);
    auto expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder.path()), expected);

    // Beside the target of a linked settings file, where the writer put them.
    fs::create_directories(folder / "synced");
    write_file(folder / "synced" / (".real.json.tmp-" + gone + "-2"), "x");
    fs::create_symlink("synced/real.json", folder / "linked.json");
    // Cleanup follows the link and looks in the target's folder.
    SettingsFile linked(folder / "linked.json");
    EXPECT_TRUE(names_in(folder / "synced").empty());
}

TEST(SaveSettings, AProcessKilledWhileSavingLeavesTheFileWholeAndNothingAfterTheNextStart)
{
    TempFolder folder;
    const auto path = folder / "settings.json";
    // Large records, so that most kills land while one is being written.
    Settings first = changed;
    // 2 << 20 makes records of 2 MiB. Two such records alternate, so the file must always hold one
    // of them whole.
    first.custom_url = std::string(2 << 20, 'a');
    Settings second = Settings{};
    second.custom_url = std::string(2 << 20, 'b');
    std::mt19937 random(12345);

    for (int kill = 0; kill < 20; ++kill) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves in an endless loop and exits with 1 if any save fails. It writes to the
        // pipe after the first complete save, so the file exists before any kill.
        if (child == 0) {
            ::close(ready[0]);
            SettingsFile file(path);
            for (unsigned n = 0;; ++n) {
                if (file.save(n % 2 ? second : first)) ::_exit(1);
                if (n == 0) (void)::write(ready[1], "r", 1);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // A random delay below 20 ms from a fixed seed, so the kill points repeat from run to run.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed on its own";

        // The file read after a kill must parse, and its URL must match exactly one of the two
        // records.
        const auto read = tabro::config::read_settings(std::string_view(read_file(path)));
        ASSERT_TRUE(read.settings) << "after kill " << kill;
        EXPECT_TRUE(read.settings->custom_url == first.custom_url || read.settings->custom_url == second.custom_url);

        // A new start removes the killed writer's temporary file, since that writer's process has
        // now ended.
        SettingsFile next_start(path);
        ASSERT_EQ(names_in(folder.path()), std::vector<std::string>{"settings.json"}) << "after kill " << kill;
    }
}
