// Wine's spooler forwards to CUPS: printer_fixture.py runs these tests with a private
// scheduler whose raw queues "Kitchen", "Counter" (the default) and "Spare" send every job to a
// loopback listener that stores it, with the job's name, under $TABRO_TEST_CAPTURE_DIR.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/print_spooler.hpp"
#include "platform/windows/system_error_text.hpp"
#include "print/system_printers.hpp"
#include "spooler_watch.hpp"

namespace tabro::platform {

// Found by argument lookup, so the list comparisons below read plainly.
bool operator==(const InstalledPrinter& a, const InstalledPrinter& b)
{
    // Printers are compared by name and default flag only.
    return a.name == b.name && a.is_default == b.is_default;
}

// Lets GoogleTest print a printer in failure messages.
void PrintTo(const InstalledPrinter& p, std::ostream* out) { *out << p.name << (p.is_default ? " (default)" : ""); }

}  // namespace tabro::platform

namespace {

namespace fs = std::filesystem;
using tabro::platform::InstalledPrinter;
using tabro::platform::SpoolStep;

// Sixteen runs of 0 to 255 make 4096 bytes, so every value, NUL and high bytes included, must pass
// through unchanged.
std::vector<std::uint8_t> every_byte_value()
{
    std::vector<std::uint8_t> bytes;
    for (int r = 0; r < 16; ++r)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
    return bytes;
}

class Spooler : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("TABRO_TEST_CAPTURE_DIR");
        ASSERT_NE(dir, nullptr) << "run through tests/windows/printer_fixture.py";
        // Under Wine the Z: drive maps the Unix root, so the Unix path from the environment
        // becomes a path this program can open.
        captures_ = fs::path("Z:" + std::string(dir));
    }

    std::size_t jobs_of(const std::string& printer) const
    {
        std::size_t n = 0;
        while (fs::exists(capture(printer, n + 1))) ++n;
        return n;
    }

    // The job's bytes as the printer received them, once its connection has ended.
    std::optional<std::vector<std::uint8_t>> job(const std::string& printer, std::size_t number) const
    {
        const auto file = capture(printer, number);
        // Waits up to 400 × 50 ms, 20 seconds, for the capture to appear; if it never does, the
        // open fails and nothing is returned.
        for (int i = 0; i < 400 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The job's name as the scheduler behind Wine's spooler knew it; read after job().
    std::string title(const std::string& printer, std::size_t number) const
    {
        // A missing title file reads as an empty string.
        std::ifstream in(captures_ / (printer + "-" + std::to_string(number) + ".title"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path capture(const std::string& printer, std::size_t number) const
    {
        return captures_ / (printer + "-" + std::to_string(number) + ".bin");
    }

    std::unique_ptr<tabro::platform::PrintSpooler> spooler = tabro::platform::make_print_spooler();
    fs::path captures_;
};

TEST_F(Spooler, ListsTheQueuesWithTheDefaultFlag)
{
    // Listed by name, with only the default flagged.
    EXPECT_EQ(spooler->installed_printers(),
              (std::vector<InstalledPrinter>{
                  {.name = "Counter", .is_default = true}, {.name = "Kitchen"}, {.name = "Spare"}}));
}

TEST_F(Spooler, ARawJobArrivesByteExactUnderTheInstalledSpelling)
{
    const auto bytes = every_byte_value();
    const auto before = jobs_of("Kitchen");
    // The name is trimmed and matched regardless of case, and the job lands under the installed
    // spelling.
    const auto result = tabro::print::spool_raw_job(*spooler, "  kitchen \t", bytes);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(job("Kitchen", before + 1), bytes);
}

TEST_F(Spooler, ABlankNameGoesToTheDefaultPrinter)
{
    const std::vector<std::uint8_t> bytes{0x1B, 0x40, 'o', 'k', '\n', 0x00, 0x1D, 0x56, 0x00};
    const auto before = jobs_of("Counter");
    // A name of only spaces counts as blank and goes to the default, Counter.
    const auto result = tabro::print::spool_raw_job(*spooler, " ", bytes);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(job("Counter", before + 1), bytes);
}

TEST_F(Spooler, APrinterThatIsNotInstalledIsRefusedBeforeAnyJob)
{
    const auto result = tabro::print::spool_raw_job(*spooler, " Nowhere ", every_byte_value());
    EXPECT_FALSE(result.ok);
    // The refusal comes before any spooler call, so nothing reached a printer.
    EXPECT_TRUE(result.nothing_sent);
    EXPECT_EQ(result.error, "Printer \"Nowhere\" is not installed on this computer");
}

TEST_F(Spooler, APrinterTheSpoolerCannotOpenFailsWithItsErrorCode)
{
    // Calling print_raw directly skips the installed-printer check, so the spooler's own
    // OpenPrinterW is what fails.
    const auto failure = spooler->print_raw("Nowhere", "Tabro", every_byte_value());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, SpoolStep::open_printer);
    EXPECT_TRUE(failure->system_text.ends_with(" (os error " + std::to_string(ERROR_INVALID_PRINTER_NAME) + ")"))
        << failure->system_text;
    EXPECT_FALSE(failure->system_text.starts_with(" ")) << "the system's message comes first";
    // Wine's messages end in a line break, like Windows's; none may be left inside the text.
    EXPECT_TRUE(std::regex_match(failure->system_text, std::regex(R"(\S(.*\S)? \(os error 1801\))")))
        << failure->system_text;
}

// A successful job makes these seven calls, in this order.
const std::vector<std::string> every_call{"OpenPrinterW",   "StartDocPrinterW", "StartPagePrinter", "WritePrinter",
                                          "EndPagePrinter", "EndDocPrinter",    "ClosePrinter"};

TEST_F(Spooler, AJobIsOneRawDocumentNamedAfterTheProductEndedBeforeItsPrinterCloses)
{
    const std::vector<std::uint8_t> bytes{0x1B, 0x40, 'n', 'a', 'm', 'e', '\n'};
    const auto before = jobs_of("Kitchen");
    tabro::test::SpoolerWatch watch;
    const auto result = tabro::print::spool_raw_job(*spooler, "Kitchen", bytes);
    ASSERT_TRUE(result.ok) << result.error;
    // Each call comes once, with EndDocPrinter before ClosePrinter.
    EXPECT_EQ(watch.calls, every_call);
    EXPECT_EQ(watch.document_name, L"Tabro");
    EXPECT_EQ(watch.datatype, L"RAW");
    // A null output file name sends the job to the printer's port.
    EXPECT_FALSE(watch.output_file) << "the job goes to the printer's port";
    EXPECT_EQ(job("Kitchen", before + 1), bytes);
    // Read after job(), whose wait ensures the capture and its title are complete.
    EXPECT_EQ(title("Kitchen", before + 1), "Tabro");
}

// Wine's spooler does not fail these steps on its own, so the watch fails one call in its place;
// every other call still goes to the spooler (on "Spare", whose jobs no test reads).
TEST_F(Spooler, AFailingStepEndsWhatWasStartedAndNamesTheStepWithItsOwnError)
{
    struct Case {
        const char* failing;  // empty: WritePrinter takes all bytes but the last and succeeds
        DWORD error;
        std::vector<std::string> calls;
        std::string step;
        bool nothing_sent;
    };
    // Traced: a failing StartDocPrinterW is followed only by ClosePrinter; a failing
    // StartPagePrinter by EndDocPrinter and ClosePrinter, with no EndPagePrinter for a page never
    // started; a failing WritePrinter still makes every later call; the short write makes all
    // seven calls, yet the job fails and some bytes were already sent.
    for (const auto& c : std::vector<Case>{
             {"OpenPrinterW", ERROR_ACCESS_DENIED, {"OpenPrinterW"}, "Opening the printer", true},
             {"StartDocPrinterW", ERROR_OUTOFMEMORY, {"OpenPrinterW", "StartDocPrinterW", "ClosePrinter"},
              "Starting the print job", true},
             {"StartPagePrinter", ERROR_DISK_FULL,
              {"OpenPrinterW", "StartDocPrinterW", "StartPagePrinter", "EndDocPrinter", "ClosePrinter"},
              "Sending to the printer", true},
             {"WritePrinter", ERROR_PRINT_CANCELLED, every_call, "Sending to the printer", false},
             {"", ERROR_NOT_ENOUGH_QUOTA, every_call, "Sending to the printer", false},
         }) {
        tabro::test::SpoolerWatch watch;
        if (*c.failing)
            watch.fail(c.failing, c.error);
        else
            watch.write_short(c.error);
        const auto result = tabro::print::spool_raw_job(*spooler, "Spare", every_byte_value());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(watch.calls, c.calls) << c.failing;
        // The error carries the failing step's own code, not one from a cleanup call after it.
        EXPECT_EQ(result.error, c.step + " failed (" + tabro::platform::system_error_text(c.error) + ")");
        EXPECT_EQ(result.nothing_sent, c.nothing_sent) << c.failing;
    }
}

// The user's default printer is the "device" value of this key; Wine takes it from CUPS at the
// start of each process.
class SpoolerWithoutDefault : public Spooler {
protected:
    static constexpr const wchar_t* key_path = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

    void SetUp() override
    {
        Spooler::SetUp();
        // Opens the existing key; the test needs the user's default printer entry to be there.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ | KEY_WRITE, &key_), ERROR_SUCCESS);
        // The size is given in bytes: 512 wide characters are 1024 bytes, and the query returns
        // the bytes actually read.
        DWORD size = sizeof saved_;
        ASSERT_EQ(RegQueryValueExW(key_, L"device", nullptr, nullptr, reinterpret_cast<BYTE*>(saved_), &size),
                  ERROR_SUCCESS);
        saved_size_ = size;
        // With the value gone, this process sees no default printer.
        ASSERT_EQ(RegDeleteValueW(key_, L"device"), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // Writes back exactly the bytes that were read.
        RegSetValueExW(key_, L"device", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_), saved_size_);
        RegCloseKey(key_);
    }

    HKEY key_ = nullptr;
    wchar_t saved_[512]{};
    DWORD saved_size_ = 0;
};

TEST_F(SpoolerWithoutDefault, NoPrinterIsMarkedAndABlankNameIsRefused)
{
    EXPECT_EQ(spooler->installed_printers(),
              (std::vector<InstalledPrinter>{{.name = "Counter"}, {.name = "Kitchen"}, {.name = "Spare"}}));
    const auto before = jobs_of("Counter");
    const auto result = tabro::print::spool_raw_job(*spooler, "", every_byte_value());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.nothing_sent);
    EXPECT_EQ(result.error, "No default printer is set on this computer");
    // The refused job added no capture for Counter.
    EXPECT_EQ(jobs_of("Counter"), before);
}

}  // namespace
