/*
 * Exercises handle_job and handle_print_job end to end on a harness. The behaviour covered is
 * duplicate suppression by print id, which keeps 500 remembered ids plus a set of ids still
 * printing. The tests also check the answer texts, the daily printed and failed counters,
 * telemetry, the "systemlogs" record with refdata merged in, remote logs, the error dialog, and
 * how job_target and job_port map raw job fields. The fixture's spooler knows "Kitchen", so
 * kitchen_job prints at once unless outcomes are scripted.
 */
#include <gtest/gtest.h>

#include "support/loopback_printer.hpp"
#include "escpos/limits.hpp"
#include "print/job_handler.hpp"
#include "print/print_job_handler.hpp"
#include "print_harness.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;
using print::JobAnswer;
using print::JobFacts;

// Gives the bytes of the text, "receipt\n" by default.
std::vector<std::uint8_t> receipt(std::string_view text = "receipt\n")
{
    return {text.begin(), text.end()};
}

class JobHandler : public ::testing::Test {
protected:
    JobHandler() { spooler.printers = {{"Kitchen", true}}; }

    // A job for the system printer "Kitchen", which prints at once.
    static JobFacts kitchen_job(std::string id, std::optional<nlohmann::json> refdata = std::nullopt)
    {
        // The type "usb" selects the system printer named by host, as the JobTarget test shows.
        // print_id_shown is the id as it appears in log lines.
        return {.print_id = std::move(id), .print_id_shown = "\"id\"", .printer_type = "usb", .host = "Kitchen",
                .refdata = std::move(refdata)};
    }

    // The receipt builder captures the bytes by value and returns them as the receipt every time
    // it is called.
    JobAnswer handle(JobFacts facts, std::vector<std::uint8_t> bytes = receipt())
    {
        return harness.run(
            print::handle_job(harness.services, std::move(facts), [bytes] { return escpos::Receipt{bytes}; }));
    }

    // A copy of today's counters, taken under their lock.
    companion::DailyCounters counters() { return *harness.state.companion.today.lock(); }

    ScriptedSpooler spooler;
    PrintHarness harness{&spooler};
};

TEST_F(JobHandler, AnIdIsRememberedForTheNext499JobsAndForgottenAfter500)
{
    EXPECT_EQ(handle(kitchen_job("first")).text, "Print Success");
    // After "first", 499 more ids bring the remembered total to 500, so "first" is still known.
    for (int i = 1; i <= 499; ++i) ASSERT_TRUE(handle(kitchen_job("job-" + std::to_string(i))).ok);
    EXPECT_EQ(handle(kitchen_job("first")).text, "Already printed");
    // The 501st distinct id pushes out the oldest one, "first".
    ASSERT_TRUE(handle(kitchen_job("job-500")).ok);
    // "first" is stored again and evicts "job-1", so the memory stays at 500 ids.
    EXPECT_EQ(handle(kitchen_job("first")).text, "Print Success");
    EXPECT_EQ(harness.state.printed_job_ids.lock()->ids.size(), 500u);
    // 502 spool jobs: "first", 499 others, "job-500" and the second "first". The repeat in between
    // printed nothing.
    EXPECT_EQ(spooler.jobs.size(), 502u);
}

TEST_F(JobHandler, OfManyCopiesArrivingTogetherExactlyOnePrints)
{
    LoopbackPrinter printer;
    std::vector<std::future<JobAnswer>> answers;
    for (int i = 0; i < 16; ++i) {
        JobFacts facts{.print_id = "123", .printer_type = "network", .host = "127.0.0.1",
                       .port = std::to_string(printer.port())};
        answers.push_back(
            harness.start(print::handle_job(harness.services, std::move(facts), [] { return escpos::Receipt{receipt()}; })));
    }
    int printed = 0, repeats = 0;
    for (auto& a : answers) {
        auto answer = a.get();
        EXPECT_TRUE(answer.ok);
        printed += answer.text == "Print Success";
        repeats += answer.text == "Already printed";
    }
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(repeats, 15);
    ASSERT_TRUE(printer.wait_for_jobs(1));
    // A short wait lets any late second connection show up in accepted().
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(printer.accepted(), 1u);
}

// Copies of one job sent together while the first copy prints: each answers as the first
// ended, none claims a print that did not happen, and only the first copy reaches the printer.
TEST_F(JobHandler, CopiesArrivingWhileTheFirstPrintsAnswerItsOutcome)
{
    struct Case {
        const char* name;
        LoopbackPrinter::Options printer;
        const char* error_start;
        const char* later_copy;  // the answer to a copy sent once all have answered
    };
    const Case cases[] = {
        // Nothing reached the printer: the id is forgotten and a later copy prints.
        {"printer switched off", {.listening = false}, "Could not connect to 127.0.0.1:", "Print Success"},
        // Part of the receipt may have printed: a later copy is a repeat.
        {"printer stopped reading", {.mode = LoopbackPrinter::Mode::never_read}, "Printer 127.0.0.1:",
         "Already printed"},
    };
    // Every copy starts during the first copy's one-second pause between attempts, so they all
    // wait on its outcome.
    harness.services.retry_pause = 1s;  // every copy has arrived long before the first ends
    harness.services.network_limits.write = 200ms;
    // 32 MiB cannot all sit in socket buffers, so a printer that never reads trips the 200 ms
    // write limit.
    const std::vector<std::uint8_t> big(32 << 20, 'x');
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Recordings and counters are reset so that each case counts only its own reports.
            std::lock_guard g(harness.recorded.mutex);
            harness.recorded.telemetry.clear();
            harness.recorded.emitted.clear();
        }
        *harness.state.companion.today.lock() = {};
        LoopbackPrinter printer(c.printer);
        // A new id per case keeps the previous case's remembered id from making this one a repeat.
        const std::string id = "copy-" + std::to_string(n++);
        auto job = [&] {
            return JobFacts{.print_id = id, .printer_type = "network", .host = "127.0.0.1",
                            .port = std::to_string(printer.port())};
        };
        std::vector<std::future<JobAnswer>> answers;
        for (int i = 0; i < 20; ++i)
            answers.push_back(
                harness.start(print::handle_job(harness.services, job(), [&big] { return escpos::Receipt{big}; })));
        std::string first_error;
        for (auto& a : answers) {
            auto answer = a.get();
            EXPECT_FALSE(answer.ok) << answer.text;
            EXPECT_TRUE(answer.text.starts_with(c.error_start)) << answer.text;
            if (first_error.empty()) first_error = answer.text;
            // Every copy must get the very text the first one ended with.
            EXPECT_EQ(answer.text, first_error);
        }
        {
            // Only the copy that printed reports: one failure counted, one record, one event.
            std::lock_guard g(harness.recorded.mutex);
            EXPECT_EQ(harness.recorded.telemetry.size(), 1u);
            EXPECT_EQ(harness.recorded.emitted.size(), 1u);
        }
        EXPECT_EQ(counters().failed, 1u);
        // Only the first copy connects, and it makes at most two attempts.
        EXPECT_LE(printer.accepted(), 2u);  // the first copy's two attempts at most

        printer.start();
        // The later copy shows whether the id was kept: it is forgotten when nothing reached the
        // printer, and kept when bytes may have been delivered.
        EXPECT_EQ(handle(job()).text, c.later_copy);
        // The set of ids being printed is empty once all copies have answered.
        EXPECT_TRUE(harness.state.printed_job_ids.lock()->printing.empty());
    }
}

TEST_F(JobHandler, AReceiptCutByTheOutputCapFailsAndNothingIsSent)
{
    LoopbackPrinter printer;
    auto job = [&](std::size_t feeds) {
        print::PrintJob job{.print_id = nlohmann::json("big-1"), .printer_type = "network"};
        job.option.host = "127.0.0.1";
        job.option.port = printer.port();
        job.data.assign(feeds, {{"type", "feed"}, {"value", 255}});
        job.data.push_back({{"type", "cut"}});
        return job;
    };
    // One feed more than fits: the cut and the last feed would be left out.
    const std::size_t over = escpos::max_output_bytes / 255 + 1;
    auto answer = harness.run(print::handle_print_job(harness.services, job(over)));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "Receipt too large to print: more than 8 MiB of printer data");
    EXPECT_EQ(counters().failed, 1u);
    {
        std::lock_guard g(harness.recorded.mutex);
        ASSERT_EQ(harness.recorded.emitted.size(), 1u);
        // The emitted record's data holds only the error, since this job has no refdata.
        EXPECT_EQ(harness.recorded.emitted[0].second.at("data"), nlohmann::json({{"error", answer.text}}));
    }
    // The cap is checked before connecting, so the printer never sees a connection.
    EXPECT_EQ(printer.accepted(), 0u);

    // Nothing reached the printer, so the same print id prints once the job fits.
    EXPECT_EQ(harness.run(print::handle_print_job(harness.services, job(3))).text, "Print Success");
    ASSERT_TRUE(printer.wait_for_jobs(1));
    // The expected size is 3 × 255 + 6 = 771 bytes.
    EXPECT_EQ(printer.jobs()[0].size(), 3u * 255 + 6);
}

TEST_F(JobHandler, AJobWithoutAnIdPrintsEveryTime)
{
    // An empty id is never remembered, so each of the three copies prints.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(handle(kitchen_job("")).text, "Print Success");
    EXPECT_EQ(spooler.jobs.size(), 3u);
    EXPECT_TRUE(harness.state.printed_job_ids.lock()->ids.empty());
}

TEST_F(JobHandler, AJobRefusedByASwitchedOffPrinterPrintsWhenSentAgain)
{
    LoopbackPrinter printer({.listening = false});
    auto job = [&] {
        return JobFacts{.print_id = "A-17", .printer_type = "network", .host = "127.0.0.1",
                        .port = std::to_string(printer.port())};
    };
    auto failed = handle(job());
    EXPECT_FALSE(failed.ok);
    // The refused connection means nothing was sent, so the id is not kept.
    EXPECT_TRUE(failed.text.starts_with("Could not connect to 127.0.0.1:")) << failed.text;

    printer.start();
    EXPECT_EQ(handle(job()).text, "Print Success");
    ASSERT_TRUE(printer.wait_for_jobs(1));
    EXPECT_EQ(printer.jobs(), std::vector<std::vector<std::uint8_t>>{receipt()});
    // Printed now: a third copy is a repeat.
    EXPECT_EQ(handle(job()).text, "Already printed");
}

TEST_F(JobHandler, AJobThatMayHaveReachedThePrinterIsNotPrintedAgain)
{
    LoopbackPrinter printer({.mode = LoopbackPrinter::Mode::never_read});
    harness.services.network_limits.write = 200ms;
    auto job = [&] {
        return JobFacts{.print_id = "B-5", .printer_type = "network", .host = "127.0.0.1",
                        .port = std::to_string(printer.port())};
    };
    std::vector<std::uint8_t> big(32 << 20, 'x');
    auto failed = handle(job(), big);
    EXPECT_EQ(failed.text, "Printer 127.0.0.1:" + std::to_string(printer.port()) + " stopped responding");
    // Part of the first copy may have reached the printer, so the id stays remembered and the
    // second copy is a repeat.
    EXPECT_EQ(handle(job(), big).text, "Already printed");
}

TEST_F(JobHandler, CountsPrintedAndFailedButNeitherUnsupportedNorRepeats)
{
    // A 1 ms pause keeps the failing job's retry quick.
    harness.services.retry_pause = 1ms;
    handle(kitchen_job("1"));
    handle(kitchen_job("1"));
    spooler.outcomes = {platform::SpoolFailure{platform::SpoolStep::send, "jam"},
                        platform::SpoolFailure{platform::SpoolStep::send, "jam"}};
    handle(kitchen_job("2"));
    handle({.print_id = "3", .printer_type = "wifi"});
    auto today = counters();
    // Only the first "1" counts as printed: the second is a repeat. "2" fails on both attempts,
    // and the unsupported "3" counts as neither.
    EXPECT_EQ(today.printed, 1u);
    EXPECT_EQ(today.failed, 1u);
    EXPECT_EQ(today.orders, 0u);
    // The counters are dated by the local day of the current time.
    EXPECT_EQ(today.day, companion::local_day(std::chrono::system_clock::now()));
}

TEST_F(JobHandler, ReportsEachFinishedJobWithItsRefdataAndNothingForARepeat)
{
    struct Case {
        const char* name;
        bool fails;
        nlohmann::json refdata;
        nlohmann::json data;
    };
    const std::string error = "Sending to the printer failed (jam)";
    // Refdata members are merged into data, and the outcome's own member ("success" or "error")
    // overrides a refdata member of the same name.
    std::vector<Case> cases{
        {"own member wins on success", false, {{"orderNo", 41}, {"success", false}},
         {{"orderNo", 41}, {"success", "Print Success"}}},
        {"own member wins on failure, other outcome's key is kept", true, {{"error", "x"}, {"success", true}},
         {{"error", error}, {"success", true}}},
        {"refdata that is no object is not merged", false, "table 4", {{"success", "Print Success"}}},
        {"no refdata", true, nullptr, {{"error", error}}},
    };
    harness.services.retry_pause = 1ms;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both attempts jam, so the job ends with the send error.
        if (c.fails)
            spooler.outcomes = {platform::SpoolFailure{platform::SpoolStep::send, "jam"},
                                platform::SpoolFailure{platform::SpoolStep::send, "jam"}};
        // A new id per case so that every case prints rather than repeats.
        auto facts = kitchen_job("r" + std::to_string(n++));
        if (!c.refdata.is_null()) facts.refdata = c.refdata;
        handle(facts);
        std::lock_guard g(harness.recorded.mutex);
        ASSERT_FALSE(harness.recorded.emitted.empty());
        auto [channel, record] = harness.recorded.emitted.back();
        EXPECT_EQ(channel, "systemlogs");
        // nlohmann::json sorts object keys, so the dump lists data, machineUniqueId and type in
        // that order.
        EXPECT_EQ(record.dump(), nlohmann::json({{"data", c.data},
                                                 {"machineUniqueId", harness.state.machine_id},
                                                 {"type", "printer-callback"}})
                                     .dump());
        EXPECT_TRUE(record.dump().starts_with("{\"data\":"));
        // The same record is also posted to the remote log.
        EXPECT_EQ(harness.recorded.remote_logs.back(), record);
    }
    // A repeat of "r0" emits and posts nothing, so both lists keep one entry per case.
    handle(kitchen_job("r0"));
    std::lock_guard g(harness.recorded.mutex);
    EXPECT_EQ(harness.recorded.emitted.size(), cases.size());
    EXPECT_EQ(harness.recorded.remote_logs.size(), cases.size());
}

TEST_F(JobHandler, ShowsTheDialogOnlyWhenTheJobAsksWithJsonTrue)
{
    struct Case {
        const char* name;
        nlohmann::json refdata;
        bool fails;
        std::optional<std::string> detail;
    };
    const std::string error = "Printer type \"wifi\" is not supported in this app";
    // The dialog appears only on failure and only when refdata is an object whose showAlert is the
    // boolean true. Its detail is the error, a newline, then message if that is text, or nothing
    // otherwise.
    std::vector<Case> cases{
        {"true with a message", {{"showAlert", true}, {"message", "Table 4"}}, true, error + "\nTable 4"},
        {"true without a message", {{"showAlert", true}}, true, error + "\n"},
        {"a message that is no text", {{"showAlert", true}, {"message", 4}}, true, error + "\n"},
        {"the text true", {{"showAlert", "true"}}, true, std::nullopt},
        {"the number 1", {{"showAlert", 1}}, true, std::nullopt},
        {"true, but the job printed", {{"showAlert", true}}, false, std::nullopt},
        {"refdata that is no object", nlohmann::json::array({true}), true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Failures come from the unsupported type "wifi". Successes use an empty id, so every run
        // prints.
        JobFacts facts = c.fails ? JobFacts{.printer_type = "wifi"} : kitchen_job("");
        facts.refdata = c.refdata;
        {
            std::lock_guard g(harness.recorded.mutex);
            harness.recorded.dialogs.clear();
        }
        handle(facts);
        std::lock_guard g(harness.recorded.mutex);
        if (!c.detail) {
            EXPECT_TRUE(harness.recorded.dialogs.empty());
            continue;
        }
        ASSERT_EQ(harness.recorded.dialogs.size(), 1u);
        const auto& d = harness.recorded.dialogs[0];
        EXPECT_EQ(d.kind, "error");
        EXPECT_EQ(d.title, "Printing failed");
        EXPECT_EQ(d.text, "Tabro could not reach the printer.");
        EXPECT_EQ(d.detail, *c.detail);
    }
}

TEST_F(JobHandler, AFailureRaisesTheTelemetryEventWithTheLowerCasedType)
{
    // The given type "WiFi" is lower-cased before it enters the answer, the telemetry message and
    // the tag.
    auto answer = handle({.print_id = "t1", .printer_type = "WiFi"});
    EXPECT_EQ(answer.text, "Printer type \"wifi\" is not supported in this app");
    std::lock_guard g(harness.recorded.mutex);
    ASSERT_EQ(harness.recorded.telemetry.size(), 1u);
    const auto& t = harness.recorded.telemetry[0];
    EXPECT_EQ(t.kind, "print-failed");
    EXPECT_EQ(t.message, "Print failed (wifi): Printer type \"wifi\" is not supported in this app");
    EXPECT_EQ(t.tag, (std::pair<std::string, std::string>{"printer_type", "wifi"}));
}

TEST_F(JobHandler, ReportingThatFailsNeverChangesTheAnswer)
{
    // Both reporting hooks throw, yet the answer must still be "Print Success".
    harness.services.emit_to_main = [](const std::string&, const nlohmann::json&) { throw std::runtime_error("x"); };
    harness.services.post_remote_log = [](nlohmann::json) { throw std::runtime_error("x"); };
    EXPECT_EQ(handle(kitchen_job("q")).text, "Print Success");
}

TEST(JobTarget, FollowsTheLowerCasedPrinterTypeAndThePortRule)
{
    using print::NetworkPrinter;
    using print::SystemPrinterName;
    using print::UnsupportedPrinter;
    // A network key is "net:" followed by host and port.
    EXPECT_EQ(print::printer_key(print::job_target("network", "10.0.0.7", "9101")), "net:10.0.0.7:9101");
    for (auto type : {"usb", "serial", "direct", "default"})
        EXPECT_EQ(print::printer_key(print::job_target(type, "Bar", "")), "sys:Bar");
    // Types with no target use the key "x:" followed by the lower-cased type, so an empty type
    // gives "x:".
    EXPECT_EQ(print::printer_key(print::job_target("", "x", "")), "x:");
    EXPECT_EQ(print::printer_key(print::job_target("wifi", "x", "")), "x:wifi");

    struct Port {
        const char* text;
        std::uint16_t port;
    };
    // Only plain decimal text from 1 to 65535 is taken, with an optional leading '+' and leading
    // zeros allowed, so "00080" gives 80. Anything else, including "0", "80.0" and "65536", falls
    // back to 9100.
    for (auto [text, port] : std::vector<Port>{{"9101", 9101}, {"+9101", 9101}, {"", 9100}, {"0", 9100},
                                               {"80.0", 9100}, {"-1", 9100}, {"65535", 65535}, {"65536", 9100},
                                               {"+", 9100}, {"00080", 80}, {"9a", 9100}})
        EXPECT_EQ(print::job_port(text), port) << text;
}

}  // namespace
}  // namespace tabro::test
