// Texts that reach the log from a job and a printer are bounded however long they are.

#include <gtest/gtest.h>

#include "print/job_handler.hpp"
#include "print_harness.hpp"
#include "runtime/log.hpp"
#include "support/log_capture.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;

TEST(PrintLogLines, AHugePrintIdAndPrinterErrorAreCutInEveryLine)
{
    LogCapture logs;
    ScriptedSpooler spooler;
    spooler.printers = {{"Kitchen", true}};
    // Both attempts fail with a 5,000,000-byte error, and the id shown is 1,000,002 bytes
    // including its quotes.
    const std::string error(5'000'000, 'e');
    spooler.outcomes = {platform::SpoolFailure{platform::SpoolStep::send, error},
                        platform::SpoolFailure{platform::SpoolStep::send, error}};
    PrintHarness harness{&spooler};
    harness.services.retry_pause = 1ms;
    const std::string id_shown = "\"" + std::string(1'000'000, 'i') + "\"";
    print::JobFacts facts{.print_id = "i", .print_id_shown = id_shown, .printer_type = "usb", .host = "Kitchen"};
    const std::vector<std::uint8_t> bytes = {'x'};

    const auto answer = harness.run(print::handle_job(harness.services, std::move(facts), [bytes] { return escpos::Receipt{bytes}; }));
    EXPECT_FALSE(answer.ok);

    const auto lines = logs.lines();
    // Exactly two lines: the retry notice and the final warning.
    ASSERT_EQ(lines.size(), 2u) << logs.text().substr(0, 2000);  // the retry, then the failure
    EXPECT_NE(lines[0].find("retrying"), std::string::npos);
    EXPECT_NE(lines[1].find("[WARN] print \"iii"), std::string::npos);
    // The shown id is cut and followed by its full byte length, 1000002.
    EXPECT_NE(lines[1].find("i... (1000002 bytes) failed: "), std::string::npos);
    for (const auto& line : lines) {
        // However long the inputs, every line stays within three times max_outside_text, and each
        // line carries the error cut with "e... (".
        EXPECT_LE(line.size(), 3 * log::max_outside_text);
        EXPECT_NE(line.find("e... ("), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace tabro::test
