/*
 * Tests the test print: how a kind and target text become a printer key or an error, how the
 * tool's arguments are read, and a full run that sends a page to a loopback printer and records
 * that printer in the companion state. The page builder is swapped for a stub, so the run checks
 * the identifying lines and the dispatch, not the page bytes.
 */
#include <gtest/gtest.h>

#include "print/printer_commands.hpp"
#include "support/loopback_printer.hpp"
#include "print/test_print.hpp"
#include "print_harness.hpp"

namespace tabro::test {
namespace {

TEST(TestPrintTarget, SplitsANetworkTargetAtTheLastColon)
{
    struct Case {
        const char* kind;
        const char* target;
        std::string key;  // the printer key, or the error text
    };
    // The split is at the last colon, so "[::1]:9100" keeps the host "[::1]". A missing port gives
    // 9100, "+0080" reads as 80, and -1, 65536, an empty port and a space after the colon are
    // refused. Outer spaces are trimmed. The kind match is case-sensitive, so "Network" gives a
    // system key, and an empty system name is kept.
    for (const auto& c : std::vector<Case>{
             {"network", "192.168.1.50", "net:192.168.1.50:9100"},
             {"network", " 192.168.1.50:9101 ", "net:192.168.1.50:9101"},
             {"network", "10.0.0.7:+0080", "net:10.0.0.7:80"},
             {"network", ":9100", "net::9100"},
             {"network", "[::1]:9100", "net:[::1]:9100"},
             {"network", "10.0.0.7:", "Port must be a number"},
             {"network", "10.0.0.7:9a", "Port must be a number"},
             {"network", "10.0.0.7:-1", "Port must be a number"},
             {"network", "10.0.0.7:65536", "Port must be a number"},
             {"network", "10.0.0.7: 9100", "Port must be a number"},
             {"Network", "10.0.0.7:9100", "sys:10.0.0.7:9100"},
             {"system", "  Kitchen ", "sys:Kitchen"},
             {"system", "", "sys:"},
         }) {
        auto target = print::test_print_target(c.kind, c.target);
        // Index 0 is a target, shown through its printer key; index 1 is the error text.
        auto got = target.index() == 0 ? print::printer_key(std::get<0>(target)) : std::get<1>(target);
        EXPECT_EQ(got, c.key) << c.kind << " / " << c.target;
    }
}

TEST(TestPrintArgs, BothAreRequiredTexts)
{
    EXPECT_EQ(print::read_test_print_args({{"kind", "network"}, {"target", "x"}}).index(), 0u);
    // Refused: an empty object, a missing target, a number, a null and an array; each error text
    // names tb_test_print.
    for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"kind", "network"}},
                             nlohmann::json{{"kind", 1}, {"target", "x"}}, nlohmann::json{{"kind", "a"}, {"target", nullptr}},
                             nlohmann::json::array()}) {
        auto read = print::read_test_print_args(args);
        ASSERT_EQ(read.index(), 1u) << args.dump();
        EXPECT_NE(std::get<1>(read).text.find("tb_test_print"), std::string::npos);
    }
}

TEST(TestPrint, PrintsTheIdentifyingLinesThroughTheDispatch)
{
    PrintHarness harness;
    LoopbackPrinter printer;
    std::vector<std::string> lines_seen;
    // The stub keeps the lines it was given and joins them without separators, so the printer
    // still receives a non-empty job.
    auto page = [&](const std::vector<std::string>& lines) {
        lines_seen = lines;
        std::vector<std::uint8_t> bytes;
        for (const auto& l : lines) bytes.insert(bytes.end(), l.begin(), l.end());
        return bytes;
    };
    auto target = " 127.0.0.1:" + std::to_string(printer.port()) + " ";
    auto answer = harness.run(print::test_print(harness.services, "network", target, page));
    EXPECT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "Test page sent");
    // The Computer line holds the first 12 characters of the 64-character id the harness gives the
    // state; the Printer line shows the target with its spaces trimmed.
    EXPECT_EQ(lines_seen, (std::vector<std::string>{"Printer : 127.0.0.1:" + std::to_string(printer.port()),
                                                    "Computer : aaaaaaaaaaaa", "App : Tabro desktop 3.1.1"}));
    ASSERT_TRUE(printer.wait_for_jobs(1));
    EXPECT_EQ(harness.state.companion.printers.lock()->count("net:" + printer.address()), 1u);

    // A refused target prints nothing and adds no printer, so the companion list still holds
    // exactly one entry.
    auto refused = harness.run(print::test_print(harness.services, "network", "127.0.0.1:x", page));
    EXPECT_EQ(refused.text, "Port must be a number");
    EXPECT_EQ(harness.state.companion.printers.lock()->size(), 1u);
}

}  // namespace
}  // namespace tabro::test
