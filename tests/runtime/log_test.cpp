/*
 * Tests the logging set-up, where install sends every named logger to Tabro.log in a chosen folder
 * (standard output off here), flush writes pending lines, and uninstall detaches the outputs. The
 * checks cover the line format with UTC stamps and upper-case levels, size-based rotation into
 * numbered files, and how outside_text and the logger cut long texts to a bounded size while
 * keeping the original byte count. Helpers read a file back as lines and build the expected UTC
 * stamp for a time point.
 */
#include "runtime/log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support/temp_folder.hpp"

namespace tlog = tabro::log;
namespace fs = std::filesystem;
using tabro::test::read_file;
using tabro::test::TempFolder;

namespace {

// std::getline drops each line break, and a trailing newline adds no empty last line.
std::vector<std::string> lines_of(const fs::path& file)
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Formats the time in UTC with gmtime_r, to the whole second, in the bracketed layout that log
// lines start with; the 22-character result fits in 32 bytes.
std::string utc_stamp(std::chrono::system_clock::time_point at)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "[%Y-%m-%d][%H:%M:%S]", &tm);
    return text;
}

// A time zone far from UTC, so that a local-time stamp would show.
class FarTimeZone {
public:
    // Saves any current TZ so the destructor can restore it, or unset TZ if there was none, and
    // tzset makes the C library read the variable again.
    FarTimeZone()
    {
        if (const char* tz = std::getenv("TZ")) old_ = tz;
        setenv("TZ", "UTC-05:30", 1);
        tzset();
    }
    ~FarTimeZone()
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

}  // namespace

TEST(Log, LineFormatWithUtcStampsAndUpperCaseLevels)
{
    FarTimeZone zone;
    TempFolder folder;
    // This logger is taken before install, so the test also shows that loggers which already exist
    // gain the new file output.
    auto machine = tlog::get(tlog::machine);  // loggers made before the outputs still reach them
    const auto before = std::chrono::system_clock::now();
    tlog::install({.to_stdout = false, .folder = folder / "logs"});
    tlog::get(tlog::lib)->info("started {}", 3);
    machine->warn("machine id: fallback");
    tlog::get(tlog::ui)->error("no window");
    // Debug is below the level the file keeps, so this line must not be among the three.
    tlog::get(tlog::lib)->debug("never written");
    tlog::flush();
    const auto after = std::chrono::system_clock::now();
    // A line logged after uninstall must not reach the file either, which is why exactly three
    // lines are expected.
    tlog::uninstall();
    tlog::get(tlog::lib)->info("after the outputs are gone");

    const auto lines = lines_of(folder / "logs" / "Tabro.log");
    ASSERT_EQ(lines.size(), 3u);
    const std::regex stamp(R"(^(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]))");
    const std::string expected_rest[] = {
        "[tabro_desktop_lib][INFO] started 3",
        "[tabro_desktop_lib::machine][WARN] machine id: fallback",
        "[tabro_desktop_lib::ui][ERROR] no window",
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(lines[i], m, stamp)) << lines[i];
        // The stamp may fall on either side of a second boundary, so it must equal the UTC stamp
        // of the moment just before or just after the logging. A local-time stamp would be off by
        // the zone's offset and match neither.
        EXPECT_TRUE(m[1] == utc_stamp(before) || m[1] == utc_stamp(after)) << lines[i];
        EXPECT_EQ(lines[i].substr(m[1].length()), expected_rest[i]);
    }
}

TEST(Log, RotatesAboveTheSizeKeepingFiveOldFiles)
{
    TempFolder folder;
    const std::size_t max_size = 1000;
    // With a 1000-byte limit and 300 lines of over 60 bytes each, the file rotates many more times
    // than the five old files kept, so the oldest lines must be dropped.
    tlog::install({.to_stdout = false, .folder = folder.path(), .max_file_size = max_size});
    const std::string filler(60, 'x');
    for (int i = 0; i < 300; ++i) tlog::get(tlog::print)->info("line {:03} {}", i, filler);
    tlog::flush();
    tlog::uninstall();

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
        EXPECT_LE(fs::file_size(entry.path()), max_size) << entry.path();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Tabro.1.log", "Tabro.2.log", "Tabro.3.log", "Tabro.4.log",
                                               "Tabro.5.log", "Tabro.log"}));

    // The newest line is in the current file, the rotated files run from newer to older, and
    // what fell off the end is gone.
    EXPECT_TRUE(lines_of(folder / "Tabro.log").back().ends_with("line 299 " + filler));
    const auto newer = lines_of(folder / "Tabro.1.log");
    const auto older = lines_of(folder / "Tabro.2.log");
    // Stamps never go back and the numbers are zero-padded to three digits, so string order
    // follows writing order here, and the last line of Tabro.2 must sort before the first line of
    // Tabro.1.
    EXPECT_LT(older.back(), newer.front());
    for (const auto& name : names)
        EXPECT_EQ(read_file(folder / name).find("line 000 "), std::string::npos) << name;
}

TEST(Log, OutsideTextsAreCutAtACharacterBoundarySayingHowLongTheyWere)
{
    const std::size_t limit = tlog::max_outside_text;
    const std::string two_byte = "\u00e9";       // é
    const std::string four_byte = "\U0001F600";  // one emoji
    // Text at or under the limit comes back unchanged. Longer text is cut at the limit, backed off
    // to the start of any UTF-8 character the limit would split, and followed by "... (N bytes)"
    // with the full input length. For example, limit-1 'a' plus the two-byte é plus "zz" is
    // limit+3 bytes, and é straddles the limit, so only the limit-1 a's stay.
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"short", "printer.local:9100 refused", "printer.local:9100 refused"},
        {"exactly the limit", std::string(limit, 'h'), std::string(limit, 'h')},
        {"one byte over", std::string(limit + 1, 'h'),
         std::string(limit, 'h') + "... (" + std::to_string(limit + 1) + " bytes)"},
        // The limit falls inside a character: the whole character goes.
        {"two-byte character across the limit", std::string(limit - 1, 'a') + two_byte + "zz",
         std::string(limit - 1, 'a') + "... (" + std::to_string(limit + 3) + " bytes)"},
        {"four-byte character across the limit", std::string(limit - 2, 'a') + four_byte + "z",
         std::string(limit - 2, 'a') + "... (" + std::to_string(limit + 3) + " bytes)"},
        {"character ending at the limit", std::string(limit - 2, 'a') + two_byte + "z",
         std::string(limit - 2, 'a') + two_byte + "... (" + std::to_string(limit + 1) + " bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tlog::outside_text(c.text), c.expected);
    }

    const std::string host(5'000'000, 'h');
    const std::string cut = tlog::outside_text(host);
    // The cut text plus its suffix must stay within 32 bytes of the limit, whatever the input
    // length.
    EXPECT_LE(cut.size(), limit + 32);
    EXPECT_TRUE(cut.ends_with("... (5000000 bytes)")) << cut.substr(limit);
}

TEST(Log, EveryLineIsBoundedEvenWhenACallPassesAHugeTextWhole)
{
    TempFolder folder;
    tlog::install({.to_stdout = false, .folder = folder.path()});
    const std::string host(10'000'000, 'h');
    // The huge host is passed whole as a format argument, so the logger itself must bound the
    // written line.
    tlog::get(tlog::print)->warn("print to net:{}:9100 failed", host);
    tlog::get(tlog::print)->info("next line");
    tlog::flush();
    tlog::uninstall();

    const auto lines = lines_of(folder / "Tabro.log");
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = "[tabro_desktop_lib::print][WARN] print to net:hhh";
    EXPECT_NE(lines[0].find(prefix), std::string::npos);
    // The 10,000,000 host bytes plus the 25 other bytes of the message ("print to net:" and ":9100
    // failed") give 10000025. That shows the count covers the whole formatted message, not just
    // the argument.
    EXPECT_TRUE(lines[0].ends_with("h... (10000025 bytes)")) << lines[0].substr(lines[0].size() - 40);
    // The line may exceed max_message only by a bounded amount for the stamp, names and suffix.
    EXPECT_LE(lines[0].size(), tlog::max_message + 100);
    EXPECT_TRUE(lines[1].ends_with("[INFO] next line"));
}
