/*
 * Checks how load_machine_id picks the machine id. A non-blank OS id wins and is returned as a
 * 64-digit lowercase hex digest. Without one, a readable id stored in the config folder's
 * "machine-id" file is returned trimmed. Otherwise random bytes make a new id, which is stored,
 * logged with a warning and reused on later starts. FakeSources stands in for the OS and the
 * random source, so each test can see whether randomness was drawn; LogCapture records the
 * warnings.
 */
#include "machine/machine_id.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "machine/hash_machine_id.hpp"
#include "platform/os_machine_id.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

using tabro::machine::hash_machine_id;
using tabro::machine::load_machine_id;
using tabro::machine::MachineIdSources;
using tabro::test::LogCapture;
using tabro::test::read_file;
using tabro::test::TempFolder;
using tabro::test::write_file;

namespace {

// Tests match log lines by this ending, because each line carries a prefix with the logger target
// and level before it.
const std::string warning = "machine id: OS id unavailable, using a stored random id";

// An OS id (or none) and a random source that hands out a fixed byte, counting its calls.
struct FakeSources {
    // Handed back untouched, whitespace included, so any trimming or blank check has to happen
    // inside load_machine_id.
    std::optional<std::string> os_id;
    // Every requested byte gets this value, so changing it between calls makes any freshly drawn
    // id differ from the last.
    std::byte fill{0x5a};
    // When set, it is returned before any byte is written, and the call is still counted.
    std::optional<std::string> random_error;
    // Tests expect zero when the OS id or a stored file should have been used, which shows the
    // random source was never asked.
    int random_calls = 0;

    // Both lambdas capture this, so the FakeSources must outlive the load_machine_id call, and
    // later edits to fill take effect on the next call.
    MachineIdSources get()
    {
        return {[this] { return os_id; },
                [this](std::span<std::byte> out) -> std::optional<std::string> {
                    ++random_calls;
                    if (random_error) return random_error;
                    std::fill(out.begin(), out.end(), fill);
                    return std::nullopt;
                }};
    }
};

// regex_match must match the whole text, so uppercase digits, a trailing line break or any other
// length fail.
bool is_digest(const std::string& text)
{
    return std::regex_match(text, std::regex("[0-9a-f]{64}"));
}

}  // namespace

// The padded OS id gives a fixed digest, while the stored file keeps its content and no warning is
// logged.
TEST(LoadMachineId, OsIdWinsAndLeavesTheStoredFileAlone)
{
    TempFolder folder;
    write_file(folder / "machine-id", "something-else");
    FakeSources sources{.os_id = "  4C4C4544-0037-4810-8032-B3C04F4A3732\n"};
    LogCapture log;

    EXPECT_EQ(load_machine_id(folder.path(), sources.get()),
              "4a2fc92627cc71e7825511c582ba6e5a82383cfaacad1725e27ad698d1b1cd29");
    EXPECT_EQ(read_file(folder / "machine-id"), "something-else");
    EXPECT_EQ(sources.random_calls, 0);
    EXPECT_TRUE(log.lines().empty());
}

// The stored id is trimmed but not hashed, and the file is not rewritten with the trimmed form.
TEST(LoadMachineId, StoredIdIsTrimmedAndUsedUnchanged)
{
    TempFolder folder;
    write_file(folder / "machine-id", "  abc  ");
    FakeSources sources;  // no OS id
    LogCapture log;

    EXPECT_EQ(load_machine_id(folder.path(), sources.get()), "abc");
    EXPECT_EQ(read_file(folder / "machine-id"), "  abc  ");
    EXPECT_EQ(sources.random_calls, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(LoadMachineId, BlankOsIdCountsAsUnavailable)
{
    TempFolder folder;
    write_file(folder / "machine-id", "kept-id");
    // An OS id of only spaces, a tab and a line break is treated like no OS id, so the stored id
    // is returned.
    FakeSources sources{.os_id = " \t\n"};
    EXPECT_EQ(load_machine_id(folder.path(), sources.get()), "kept-id");
}

TEST(LoadMachineId, NewRandomIdIsStoredAndReusedOnTheNextStart)
{
    TempFolder folder;
    // Neither "nested" nor "config" exists yet, so storing the id needs both folders created.
    const auto config = folder / "nested" / "config";  // missing parents are created
    FakeSources sources{.fill = std::byte{0x00}};
    LogCapture log;

    const std::string first = load_machine_id(config, sources.get());
    // All-zero bytes make the UUID with only the version and variant bits set.
    EXPECT_EQ(first, hash_machine_id("00000000-0000-4000-8000-000000000000"));
    // The file holds exactly the returned digest, which is what the next start reads back.
    EXPECT_EQ(read_file(config / "machine-id"), first);  // 64 digits, no line break
    EXPECT_EQ(log.lines_ending(warning).size(), 1u);
    EXPECT_NE(log.lines_ending(warning)[0].find("[tabro_desktop_lib::machine][WARN]"), std::string::npos);

    // With a new fill, a fresh draw would give another id. The same id, a single random call and
    // still one warning show the second start read the file and logged nothing.
    sources.fill = std::byte{0xff};
    EXPECT_EQ(load_machine_id(config, sources.get()), first);
    EXPECT_EQ(sources.random_calls, 1);
    EXPECT_EQ(log.lines_ending(warning).size(), 1u);
}

TEST(LoadMachineId, UnusableStoredFileIsReplacedWithANewId)
{
    // A lone line break, mixed whitespace, and four raw bytes built with an explicit length so the
    // embedded zero byte is kept.
    const std::vector<std::string> contents = {"\n", " \t\r\n ", std::string("\xff\xfe\x00\x01", 4)};
    for (const auto& content : contents) {
        SCOPED_TRACE(testing::PrintToString(content));
        TempFolder folder;
        write_file(folder / "machine-id", content);
        FakeSources sources;
        LogCapture log;

        const std::string id = load_machine_id(folder.path(), sources.get());
        EXPECT_TRUE(is_digest(id));
        EXPECT_EQ(read_file(folder / "machine-id"), id);
        EXPECT_EQ(log.lines_ending(warning).size(), 1u);
    }
}

// With no config folder nothing is read or stored, so each call draws new bytes and logs the
// warning again.
TEST(LoadMachineId, WithoutConfigFolderEveryStartMakesAFreshUnstoredId)
{
    FakeSources sources;
    LogCapture log;
    const std::string first = load_machine_id(std::nullopt, sources.get());
    sources.fill = std::byte{0x11};
    const std::string second = load_machine_id(std::nullopt, sources.get());
    EXPECT_TRUE(is_digest(first));
    EXPECT_TRUE(is_digest(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(log.lines_ending(warning).size(), 2u);
}

TEST(LoadMachineId, UnwritableFolderStillGivesAnIdAndTheWarning)
{
    TempFolder folder;
    // Creating "config" under a regular file fails, yet the call still returns a digest rather
    // than throwing.
    write_file(folder / "file", "x");  // a file where the folder should be
    FakeSources sources;
    LogCapture log;
    EXPECT_TRUE(is_digest(load_machine_id(folder / "file" / "config", sources.get())));
    EXPECT_EQ(log.lines_ending(warning).size(), 1u);
}

TEST(LoadMachineId, FailingRandomSourceIsFatal)
{
    TempFolder folder;
    // The error text ends up after a fixed prefix in the exception, and no machine-id file is
    // written.
    FakeSources sources{.random_error = "Function not implemented"};
    try {
        (void)load_machine_id(folder.path(), sources.get());
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "could not retrieve random bytes for uuid: Function not implemented");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "machine-id"));
}

// The result depends on the host: with an OS id there is no file, otherwise the new id is stored.
TEST(LoadMachineId, RealSourcesGiveADigestOrTheStoredId)
{
    TempFolder folder;
    const std::string id = load_machine_id(folder.path());
    EXPECT_TRUE(is_digest(id));
    if (auto os_id = tabro::platform::read_os_machine_id()) {
        EXPECT_EQ(id, hash_machine_id(*os_id));
        EXPECT_FALSE(std::filesystem::exists(folder / "machine-id"));
    } else {
        EXPECT_EQ(read_file(folder / "machine-id"), id);
    }
}
