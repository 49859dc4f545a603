/*
 * Runs printing against a private CUPS scheduler, started once for the suite, whose raw queues
 * forward to loopback printers. It checks the printer list, byte-exact delivery, name resolution,
 * and the errors from a queue that refuses jobs or has vanished. Each test builds a fresh spooler
 * and a PrintHarness holding it, and print() drives print_to_printer through that harness.
 * queued_jobs asks the scheduler directly through libcups. ListsAGoneQueue wraps the real spooler
 * to list a queue the scheduler lacks, and resolve_printer_name is checked on plain lists.
 */
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "print/printer_commands.hpp"
#include "support/loopback_printer.hpp"
#include "print/print_dispatch.hpp"
#include "print/system_printers.hpp"
#include "print_harness.hpp"
#include "private_cupsd.hpp"

namespace tabro::test {
namespace {

// One private scheduler for the suite: "Kitchen" and the default "Counter", raw queues to two
// loopback printers; "Held", which keeps its jobs queued, and "Closed", which refuses them.
class Cups : public ::testing::Test {
protected:
    // Built with new and freed in TearDownTestSuite, so the scheduler and printers outlive every
    // test. Held and Closed point at the kitchen port but never deliver. Because the printers are
    // shared, tests compare job counts against a count taken before printing.
    static void SetUpTestSuite()
    {
        kitchen = new LoopbackPrinter();
        counter = new LoopbackPrinter();
        cupsd = new PrivateCupsd();
        cupsd->add_raw_queue("Kitchen", kitchen->port());
        cupsd->add_raw_queue("Counter", counter->port());
        cupsd->set_default("Counter");
        cupsd->add_raw_queue("Held", kitchen->port());
        cupsd->stop_queue("Held");
        cupsd->add_raw_queue("Closed", kitchen->port());
        cupsd->refuse_jobs("Closed");
    }
    static void TearDownTestSuite()
    {
        delete cupsd;
        delete kitchen;
        delete counter;
    }

    // Passes the name exactly as given; trimming and case matching happen inside print_to_printer.
    print::SendResult print(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        return harness.run(print::print_to_printer(harness.services, print::SystemPrinterName{name}, bytes));
    }

    static inline PrivateCupsd* cupsd = nullptr;
    static inline LoopbackPrinter* kitchen = nullptr;
    static inline LoopbackPrinter* counter = nullptr;
    // The harness keeps a raw pointer to the spooler. Declaring the spooler first builds it before
    // the harness and destroys it after.
    std::unique_ptr<platform::PrintSpooler> spooler = platform::make_print_spooler();
    PrintHarness harness{spooler.get()};
};

// Builds 64 runs of 0 to 255, which is 16,384 bytes covering every byte value, so any change made
// by the queue would show.
std::vector<std::uint8_t> every_byte_value()
{
    std::vector<std::uint8_t> bytes;
    for (int r = 0; r < 64; ++r)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
    return bytes;
}

TEST_F(Cups, ListsTheQueuesWithTheDefaultInFieldOrder)
{
    auto answer = harness.run(print::tb_list_printers(harness.services, nlohmann::json::object()));
    ASSERT_EQ(answer.index(), 0u);
    // The queues appear in name order with fixed key order. Only Counter is the default, and the
    // status is 0 even for the stopped and the refusing queue.
    EXPECT_EQ(std::get<0>(answer).dump(),
              R"([{"name":"Closed","displayName":"Closed","description":"","status":0,"isDefault":false,"kind":"system"},)"
              R"({"name":"Counter","displayName":"Counter","description":"","status":0,"isDefault":true,"kind":"system"},)"
              R"({"name":"Held","displayName":"Held","description":"","status":0,"isDefault":false,"kind":"system"},)"
              R"({"name":"Kitchen","displayName":"Kitchen","description":"","status":0,"isDefault":false,"kind":"system"}])");
}

TEST_F(Cups, ARawJobArrivesByteExactUnderTheInstalledSpelling)
{
    auto bytes = every_byte_value();
    auto before = kitchen->jobs().size();
    // "  kitchen " reaches Kitchen by trimming and case matching. The status record, however, is
    // keyed "sys:" plus the name as given.
    auto result = print("  kitchen ", bytes);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(kitchen->wait_for_jobs(before + 1, std::chrono::seconds(20)));
    EXPECT_TRUE(kitchen->jobs().back() == bytes);
    auto records = harness.state.companion.printers.lock();
    ASSERT_EQ(records->count("sys:  kitchen "), 1u);
    EXPECT_TRUE(records->at("sys:  kitchen ").ok);
}

TEST_F(Cups, ABlankNameGoesToTheDefaultPrinter)
{
    std::vector<std::uint8_t> bytes{0x1B, 0x40, 'o', 'k', '\n'};
    auto before = counter->jobs().size();
    // A name that is blank after trimming goes to the default, Counter. Its record key is "sys:"
    // with nothing after it, and its label is "Default printer".
    auto result = print(" ", bytes);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(counter->wait_for_jobs(before + 1, std::chrono::seconds(20)));
    EXPECT_EQ(counter->jobs().back(), bytes);
    EXPECT_EQ(harness.state.companion.printers.lock()->at("sys:").label, "Default printer");
}

TEST_F(Cups, APrinterThatIsNotInstalledFailsWithoutAJob)
{
    auto result = print("Bar", {1, 2});
    EXPECT_EQ(result.error, "Printer \"Bar\" is not installed on this computer");
    // nothing_sent marks a failure that happened before any job was opened.
    EXPECT_TRUE(result.nothing_sent);
}

struct QueuedJob {
    std::string title, format;
    bool operator==(const QueuedJob&) const = default;
};

// On a thread of its own: libcups keeps the scheduler it talks to per thread.
std::vector<QueuedJob> queued_jobs(const std::string& queue)
{
    std::vector<QueuedJob> queued;
    // The thread is joined at once, so queued is filled and the captured references are still
    // valid when the function returns.
    std::thread([&] {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        for (int i = 0; i < count; ++i)
            queued.push_back({jobs[i].title ? jobs[i].title : "", jobs[i].format ? jobs[i].format : ""});
        cupsFreeJobs(count, jobs);
    }).join();
    return queued;
}

TEST_F(Cups, AJobIsOneRawDocumentNamedAfterTheProduct)
{
    // Held is stopped, so the job stays queued where it can be read. This is one raw document
    // titled "Tabro".
    auto result = print("Held", {0x1B, 0x40, 'o', 'k'});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(queued_jobs("Held"), (std::vector<QueuedJob>{{"Tabro", CUPS_FORMAT_RAW}}));
}

// The scheduler's own message and code, trimmed, inside the step's text.
std::regex failure_of(const std::string& step)
{
    // Matches the step text, " failed (", a message whose first and last characters are not
    // spaces, and " (os error N))". The optional group allows a one-character message.
    return std::regex(step + R"( failed \(\S(.*\S)? \(os error \d+\)\))");
}

TEST_F(Cups, AQueueThatRefusesJobsFailsAtTheJobsStartWithTheSchedulersError)
{
    // Closed refuses jobs, so the failure comes when the job starts and no bytes are sent.
    auto result = print("Closed", {1, 2});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.nothing_sent);
    EXPECT_TRUE(std::regex_match(result.error, failure_of("Starting the print job"))) << result.error;
}

// The list still names a queue that the scheduler no longer has when the job opens it.
class ListsAGoneQueue final : public platform::PrintSpooler {
public:
    // Keeps a reference only, so the real spooler must outlive the wrapper.
    explicit ListsAGoneQueue(platform::PrintSpooler& real) : real_(real) {}
    std::vector<platform::InstalledPrinter> installed_printers() override
    {
        auto printers = real_.installed_printers();
        // Adding "Gone" lets name resolution succeed while the real print_raw finds no such queue.
        // This yields the "Opening the printer" failure.
        printers.push_back({.name = "Gone"});
        return printers;
    }
    std::optional<platform::SpoolFailure> print_raw(
        const std::string& printer, const std::string& document_name, std::span<const std::uint8_t> bytes) override
    {
        return real_.print_raw(printer, document_name, bytes);
    }

private:
    platform::PrintSpooler& real_;
};

TEST_F(Cups, AQueueGoneSinceTheListFailsToOpenWithTheSchedulersError)
{
    ListsAGoneQueue gone(*spooler);
    PrintHarness gone_harness{&gone};
    const std::vector<std::uint8_t> bytes{1, 2};
    auto result =
        gone_harness.run(print::print_to_printer(gone_harness.services, print::SystemPrinterName{"Gone"}, bytes));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.nothing_sent);
    EXPECT_TRUE(std::regex_match(result.error, failure_of("Opening the printer"))) << result.error;
}

TEST(ResolvePrinterName, ExactFirstThenAsciiCaseOnly)
{
    auto printers = [](std::vector<std::pair<std::string, bool>> list) {
        std::vector<print::SystemPrinter> out;
        for (auto& [name, is_default] : list) out.push_back({.name = name, .display_name = name, .is_default = is_default});
        return out;
    };
    struct Case {
        std::vector<std::pair<std::string, bool>> installed;
        std::string given;
        std::size_t index;  // 0: a name, 1: an error text
        std::string answer;
    };
    // ASCII case is folded, and an exact spelling wins when both spellings exist. Spaces, a tab
    // and a no-break space are trimmed, but Ü is not folded. An empty name takes the default. A
    // blank name with no default, or an unknown name, gives an error text.
    for (const auto& c : std::vector<Case>{
             {{{"Kitchen", false}}, "kitchen", 0, "Kitchen"},
             {{{"Kitchen", false}, {"kitchen", false}}, "kitchen", 0, "kitchen"},
             {{{"Kitchen", false}}, " \tKitchen\u00a0", 0, "Kitchen"},
             {{{"Küche", false}}, "KÜCHE", 1, "Printer \"KÜCHE\" is not installed on this computer"},
             {{{"Bar", false}, {"Counter", true}}, "", 0, "Counter"},
             {{{"Bar", false}}, "  ", 1, "No default printer is set on this computer"},
             {{}, "Bar", 1, "Printer \"Bar\" is not installed on this computer"},
         }) {
        auto answer = print::resolve_printer_name(printers(c.installed), c.given);
        ASSERT_EQ(answer.index(), c.index) << c.given;
        // Index 0 holds the resolved name and index 1 the error text, so the expected answer is
        // compared against whichever one the case names.
        EXPECT_EQ(c.index == 0 ? std::get<0>(answer) : std::get<1>(answer), c.answer);
    }
}

}  // namespace
}  // namespace tabro::test
