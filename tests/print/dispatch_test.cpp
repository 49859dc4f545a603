/*
 * Runs print_to_printer through a PrintHarness that has a scripted spooler and loopback TCP
 * printers. The tests check that jobs for one printer are serialized under a per-printer lock and
 * that a failed send is retried once after retry_pause. They also check the result record kept in
 * the companion state under a "net:" or "sys:" key, and how the final error and the nothing_sent
 * flag come from the second attempt. harness.run waits for one task to finish, while harness.start
 * returns a future so that several tasks can compete.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/loopback_printer.hpp"
#include "print/print_dispatch.hpp"
#include "print_harness.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;
using platform::SpoolFailure;
using platform::SpoolStep;
using print::PrinterTarget;
using print::SendResult;

// Each test gets a fresh spooler and harness, so records, locks and spool jobs start empty. The
// spooler must be declared before the harness, because members are built in declaration order and
// the harness is given the spooler's address.
class Dispatch : public ::testing::Test {
protected:
    // Runs one dispatch to completion on the harness and hands back its SendResult.
    SendResult print(const PrinterTarget& target, const std::vector<std::uint8_t>& bytes)
    {
        return harness.run(print::print_to_printer(harness.services, target, bytes));
    }
    std::optional<print::PrinterResult> record(const std::string& key)
    {
        // The companion's printer map stays locked until this returns, and the found entry is
        // copied out so that the caller holds no lock.
        auto printers = harness.state.companion.printers.lock();
        auto it = printers->find(key);
        // Gives nullopt when nothing was recorded under the key, for example for an unsupported
        // printer type.
        if (it == printers->end()) return std::nullopt;
        return it->second;
    }
    ScriptedSpooler spooler;
    PrintHarness harness{&spooler};
};

TEST_F(Dispatch, JobsForOnePrinterNeverInterleave)
{
    LoopbackPrinter printer;
    PrinterTarget target = print::NetworkPrinter{"127.0.0.1", printer.port()};
    std::vector<std::vector<std::uint8_t>> jobs;
    // Each job is 512 KiB of a single letter, 'a' for the first through 'h' for the eighth.
    // Sorting the received jobs therefore puts them back in the order of this vector, whatever
    // order the workers connected in.
    for (int i = 0; i < 8; ++i) jobs.emplace_back(512 * 1024, static_cast<std::uint8_t>('a' + i));
    std::vector<std::future<SendResult>> answers;
    for (const auto& bytes : jobs) answers.push_back(harness.start(print::print_to_printer(harness.services, target, bytes)));
    for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);

    ASSERT_TRUE(printer.wait_for_jobs(jobs.size()));
    // overlapped() records whether a connection arrived while another was still open. That would
    // show two jobs holding the printer at once.
    EXPECT_FALSE(printer.overlapped()) << "a job connected while another was still sending";
    auto received = printer.jobs();
    ASSERT_EQ(received.size(), jobs.size());
    // Each connection holds one whole job (the tasks start on several workers, so the order
    // in which they ask for the printer is theirs).
    std::sort(received.begin(), received.end());
    EXPECT_TRUE(received == jobs);
    // All eight jobs share one printer key, so only one lock entry is ever created.
    EXPECT_EQ(harness.state.printer_locks.lock()->size(), 1u);
}

TEST_F(Dispatch, APrinterSwitchedOnDuringThePauseGetsTheJobOnTheRetry)
{
    // The printer starts without listening, so the first connect is refused.
    LoopbackPrinter printer({.listening = false});
    // A one-second pause leaves room to start the printer at 300 ms, well before the second
    // attempt.
    harness.services.retry_pause = 1s;
    std::vector<std::uint8_t> bytes{0x1B, 0x40, 'h', 'i'};
    PrinterTarget target = print::NetworkPrinter{"127.0.0.1", printer.port()};
    auto answer = harness.start(print::print_to_printer(harness.services, target, bytes));
    std::this_thread::sleep_for(300ms);  // the first attempt has been refused by now
    printer.start();

    auto result = answer.get();
    EXPECT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(printer.wait_for_jobs(1));
    EXPECT_EQ(printer.jobs(), std::vector<std::vector<std::uint8_t>>{bytes});
    // The record key is "net:" followed by the printer's address. The label is the address alone,
    // so an empty host with port 9100 gives the key "net::9100" and the label ":9100".
    auto stored = record("net:" + printer.address());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->ok);
    EXPECT_EQ(stored->error, "");
    EXPECT_EQ(stored->label, printer.address());
    EXPECT_EQ(stored->kind, "network");
}

TEST_F(Dispatch, AMissingAddressIsRetriedOnceAndRecorded)
{
    harness.services.retry_pause = 200ms;
    // The record keeps the time whole, fraction included, for the status to write out.
    const auto stored_at = std::chrono::system_clock::time_point(1'769'850'309'123'456'789ns);
    // With a fixed clock the stored time can be compared exactly. Equality at nanosecond precision
    // shows that the record does not round the time.
    harness.services.clock = [stored_at] { return stored_at; };
    auto started = std::chrono::steady_clock::now();
    auto result = print(print::NetworkPrinter{"", 9100}, {1, 2, 3});
    // At least one 200 ms pause has passed, so even an empty address gets its second attempt.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_EQ(result.error, "Printer IP address is missing");
    // No connection was ever tried, so no byte can have left.
    EXPECT_TRUE(result.nothing_sent);
    auto stored = record("net::9100");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->ok);
    EXPECT_EQ(stored->error, "Printer IP address is missing");
    EXPECT_EQ(stored->label, ":9100");
    EXPECT_EQ(stored->at, stored_at);
}

TEST_F(Dispatch, AnUnsupportedTypeFailsAtOnceWithoutRetryOrRecord)
{
    // The pause is 5 s, so finishing in under a second proves that no retry happened.
    harness.services.retry_pause = 5s;
    auto started = std::chrono::steady_clock::now();
    auto result = print(print::UnsupportedPrinter{"wifi"}, {1});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(result.error, "Printer type \"wifi\" is not supported in this app");
    EXPECT_TRUE(result.nothing_sent);
    // An unsupported type leaves no record in the companion state.
    EXPECT_TRUE(harness.state.companion.printers.lock()->empty());
    // A lock entry keyed "x:wifi" still exists, so the type is rejected only after the lock is
    // taken.
    EXPECT_EQ(harness.state.printer_locks.lock()->count("x:wifi"), 1u);
}

TEST_F(Dispatch, SystemPrintersAreRecordedUnderTheirLowerCaseNameAndLockedUnderTheGivenOne)
{
    // Blank or empty names are printed on "Bar", as the "Default printer" cases below show.
    spooler.printers = {{"Kitchen", false}, {"Bar", true}, {"İZMİR ΟΔΟΣ", false}};
    struct Case {
        std::string name, key, label, printed_on;
    };
    // The key is "sys:" plus the trimmed, fully lower-cased name, and the label keeps the given
    // spelling. "KITCHEN" prints on the spooler's "Kitchen", and "  " trims to an empty key.
    for (const auto& c : std::vector<Case>{
             {"Kitchen", "sys:kitchen", "Kitchen", "Kitchen"},
             {"KITCHEN", "sys:kitchen", "KITCHEN", "Kitchen"},
             {"  ", "sys:", "Default printer", "Bar"},
             {"", "sys:", "Default printer", "Bar"},
             // The full mapping: a dotted capital I gains a combining dot, a word-final sigma
             // takes its final form.
             {"İZMİR ΟΔΟΣ", "sys:i̇zmi̇r οδος",
              "İZMİR ΟΔΟΣ", "İZMİR ΟΔΟΣ"},
         }) {
        auto result = print(print::SystemPrinterName{c.name}, {9});
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error;
        auto stored = record(c.key);
        ASSERT_TRUE(stored) << c.name;
        EXPECT_EQ(stored->label, c.label);
        EXPECT_EQ(stored->kind, "system");
        EXPECT_EQ(spooler.jobs.back().printer, c.printed_on);
        EXPECT_EQ(spooler.jobs.back().document, "Tabro");
    }
    // Only three records exist: "sys:kitchen", "sys:" and the lower-cased Turkish and Greek name.
    EXPECT_EQ(harness.state.companion.printers.lock()->size(), 3u);
    // Two spellings, two locks; the spooler queues what they share.
    auto locks = harness.state.printer_locks.lock();
    // Locks use the untrimmed given name. "Kitchen", "KITCHEN", "  ", "" and the Turkish and Greek
    // name make five distinct keys.
    EXPECT_EQ(locks->size(), 5u);
    EXPECT_EQ(locks->count("sys:Kitchen") + locks->count("sys:KITCHEN"), 2u);
}

TEST_F(Dispatch, TheSecondAttemptsErrorIsFinalAndIsCutToCharactersInTheRecord)
{
    spooler.printers = {{"Kitchen", true}};
    std::string long_text;
    // 150 characters of two bytes each make 300 bytes of error text.
    for (int i = 0; i < 150; ++i) long_text += "é";  // two bytes each
    spooler.outcomes = {SpoolFailure{SpoolStep::send, "first"}, SpoolFailure{SpoolStep::send, long_text}};
    auto result = print(print::SystemPrinterName{"Kitchen"}, {1});
    // The answer carries the second attempt's full text; "first" from the earlier attempt is
    // dropped.
    EXPECT_EQ(result.error, "Sending to the printer failed (" + long_text + ")");
    auto stored = record("sys:kitchen");
    ASSERT_TRUE(stored);
    std::string cut = "Sending to the printer failed (";
    while (cut.size() < 31 + 2 * (120 - 31)) cut += "é";
    EXPECT_EQ(stored->error, cut);
    // One spool job per attempt: the first failure led to exactly one retry.
    EXPECT_EQ(spooler.jobs.size(), 2u);
}

TEST_F(Dispatch, NothingSentHoldsOnlyWhenNeitherAttemptCanHaveDelivered)
{
    spooler.printers = {{"Kitchen", true}};
    struct Case {
        std::optional<SpoolFailure> first, second;
        bool nothing_sent;
    };
    // nothing_sent stays true only while both failures come before the send step (open_printer,
    // start_job, start_document). A send failure in either attempt makes it false.
    for (const auto& c : std::vector<Case>{
             {SpoolFailure{SpoolStep::open_printer, "x"}, SpoolFailure{SpoolStep::start_job, "y"}, true},
             {SpoolFailure{SpoolStep::start_document, "x"}, SpoolFailure{SpoolStep::open_printer, "y"}, true},
             {SpoolFailure{SpoolStep::send, "x"}, SpoolFailure{SpoolStep::open_printer, "y"}, false},
             {SpoolFailure{SpoolStep::open_printer, "x"}, SpoolFailure{SpoolStep::send, "y"}, false},
         }) {
        spooler.outcomes = {c.first, c.second};
        auto result = print(print::SystemPrinterName{"Kitchen"}, {1});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.nothing_sent, c.nothing_sent) << result.error;
    }
}

}  // namespace
}  // namespace tabro::test
