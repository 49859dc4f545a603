// The real program printing for the POS page: the page, served over https from the POS
// domain on loopback, sends "printContent" through the bridge to a printer listening on
// loopback, and tells the fake server what came back. The same page in a frame or on an
// outside host prints nothing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "config/builtin.hpp"
#include "e2e/fake_pos_server.hpp"
#include "e2e/program_run.hpp"
#include "escpos/render.hpp"
#include "support/loopback_printer.hpp"
#include "support/temp_folder.hpp"
#include "x11/x_windows.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string pos_domain(config::pos_domain);

class BridgePrintE2e : public ::testing::Test {
protected:
    // A printer address of this test program's own.
    LoopbackPrinter printer{{.ip = "127.0.1." + std::to_string(2 + ::getpid() % 250)}};
    IsolatedHome home;
    FakePosServer pos;

    const json data = json::parse(R"([
        {"type": "text", "value": "Table 4 – Café Olé"},
        {"type": "table", "value": [["2x Latte", "7.00"], ["1x Croissant", "2.50"]]},
        {"type": "cut", "value": null}
    ])");

    json job(const std::string& print_id) const
    {
        return {{"printId", print_id},
                {"printerType", "network"},
                {"option", {{"host", "127.0.1." + std::to_string(2 + ::getpid() % 250)},
                            {"port", printer.port()},
                            {"settings", {{"width", 32}}}}},
                {"data", data},
                {"refdata", {{"orderNo", "A-17"}, {"success", false}}}};
    }

    std::unique_ptr<Child> start_program()
    {
        return std::make_unique<Child>(program_command({}, pos.bindings()), home.environment(), pos.folder(), "program");
    }
};

TEST_F(BridgePrintE2e, PrintContentReachesThePrinterOnceAndThePageHearsTheOutcome)
{
    write_file(pos.folder() / "job.json", job("e2e-receipt-1").dump());
    ASSERT_TRUE(pos.start("print_page.html"));
    auto program = start_program();

    const auto report = pos.wait_for_report("report", 90s);
    ASSERT_TRUE(report.has_value()) << program->output() << pos.output();
    ASSERT_FALSE(report->contains("failure")) << report->dump();

    // The printer got exactly the rendered receipt, once, at the job's width.
    const std::vector<json> commands(data.begin(), data.end());
    const auto expected = escpos::render_escpos(commands, 32u);
    ASSERT_TRUE(printer.wait_for_jobs(1, 10s));
    EXPECT_EQ(printer.accepted(), 1u);
    ASSERT_EQ(printer.jobs().size(), 1u);
    EXPECT_EQ(printer.jobs()[0], expected);

    // The record first, then the answer; the repeat only answers.
    const auto& events = (*report)["events"];
    ASSERT_EQ(events.size(), 3u) << events.dump(2);
    EXPECT_EQ(events[0]["channel"], "systemlogs");
    EXPECT_EQ(events[0]["sender"], nullptr);
    const auto& record = events[0]["payload"];
    EXPECT_EQ(record["data"], (json{{"orderNo", "A-17"}, {"success", "Print Success"}}));
    EXPECT_EQ(record["type"], "printer-callback");
    EXPECT_TRUE(std::regex_match(record.value("machineUniqueId", ""), std::regex("[0-9a-f]{64}"))) << record.dump();
    EXPECT_EQ(record.size(), 3u);
    EXPECT_EQ(events[1], (json{{"channel", "printContentResponse"},
                               {"sender", nullptr},
                               {"payload", {{"data", "Print Success"}, {"success", true}}}}));
    EXPECT_EQ(events[2], (json{{"channel", "printContentResponse"},
                               {"sender", nullptr},
                               {"payload", {{"data", "Already printed"}, {"success", true}}}}));

    EXPECT_EQ(printer.accepted(), 1u) << "the repeated print id reached the printer";
    EXPECT_TRUE(program->running());
}

// A job a page may well send: refdata nested 10,000 deep, and a string holding a lone
// surrogate. It prints, and the page gets its record without a script error, the deep value
// cut at the hundredth level and the surrogate read as U+FFFD.
TEST_F(BridgePrintE2e, AJobWithHostileRefdataPrintsAndThePageGetsItsRecord)
{
    json deep = "bottom";
    for (int i = 0; i < 10'000; ++i) deep = json::array({std::move(deep)});
    json hostile = job("e2e-hostile-1");
    hostile["refdata"] = {{"deep", std::move(deep)}, {"orderNo", "A-18"}};
    std::string text = hostile.dump();
    text.replace(text.find("A-18"), 4, "A-\\ud800");
    write_file(pos.folder() / "job.json", text);
    ASSERT_TRUE(pos.start("print_page.html"));
    auto program = start_program();

    const auto report = pos.wait_for_report("report", 90s);
    ASSERT_TRUE(report.has_value()) << program->output() << pos.output();
    ASSERT_FALSE(report->contains("failure")) << report->dump().substr(0, 2000);
    ASSERT_TRUE(printer.wait_for_jobs(1, 10s));

    json cut = nullptr;  // the record is level 1, its "data" level 2
    for (int i = 0; i < 98; ++i) cut = json::array({std::move(cut)});
    const auto& events = (*report)["events"];
    ASSERT_EQ(events.size(), 3u) << events.dump().substr(0, 2000);
    EXPECT_EQ(events[0]["channel"], "systemlogs");
    EXPECT_EQ(events[0]["payload"]["data"],
              (json{{"deep", cut}, {"orderNo", "A-\ufffd"}, {"success", "Print Success"}}));
    EXPECT_EQ(events[1]["payload"], (json{{"data", "Print Success"}, {"success", true}}));
    EXPECT_EQ(events[2]["payload"], (json{{"data", "Already printed"}, {"success", true}}));
    EXPECT_EQ(printer.accepted(), 1u);
}

// The engine's compiled navigation rules live in the cache folder. When they cannot be
// written there, the POS page still opens and prints: a blank window would stop the shop.
TEST_F(BridgePrintE2e, WithoutAUsableCacheFolderThePosStillOpensAndPrints)
{
    write_file(pos.folder() / "job.json", job("e2e-no-cache").dump());
    ASSERT_TRUE(pos.start("print_page.html"));
    const auto not_a_folder = home.root() / "not-a-folder";
    write_file(not_a_folder, "a file where the cache folder would be");
    auto env = with_variable(home.environment(), "XDG_CACHE_HOME", (not_a_folder / "cache").string());
    Child program(program_command({}, pos.bindings()), env, pos.folder(), "program");

    const auto report = pos.wait_for_report("report", 90s);
    ASSERT_TRUE(report.has_value()) << program.output() << pos.output();
    ASSERT_FALSE(report->contains("failure")) << report->dump();
    ASSERT_TRUE(printer.wait_for_jobs(1, 10s));
    EXPECT_EQ(printer.accepted(), 1u);
    EXPECT_TRUE(eventually([&] {
        const auto lines = home.log_lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("[ERROR] window main: navigation rules not in force in the engine: ") != std::string::npos;
        });
    }, 10s)) << program.output();
}

TEST_F(BridgePrintE2e, TheSamePageInAFrameOrOnAnOutsideHostPrintsNothing)
{
    write_file(pos.folder() / "job.json", job("e2e-probe").dump());
    const auto probe = [](const std::string& host, const std::string& name) {
        return "https://" + host + "/print_probe.html?as=" + name;
    };
    write_file(pos.folder() / "frames.json",
               json{{"frames", {probe(FakePosServer::outside_host, "frame-outside"), probe("other." + pos_domain, "frame-pos")}},
                    {"next", probe(FakePosServer::signin_host, "top-signin")}}
                   .dump());
    ASSERT_TRUE(pos.start("frame_host.html"));
    auto program = start_program();

    struct Case {
        std::string name, host;
        bool framed;
    };
    const std::vector<Case> cases{
        {"frame-outside", FakePosServer::outside_host, true},
        {"frame-pos", "other." + pos_domain, true},
        {"top-signin", FakePosServer::signin_host, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = pos.wait_for_report(c.name, 90s);
        ASSERT_TRUE(report.has_value()) << program->output() << pos.output();
        EXPECT_EQ((*report)["host"], c.host);
        EXPECT_EQ((*report)["framed"], c.framed);
        EXPECT_FALSE(report->contains("failure")) << report->dump();
        // No bridge, and no way to the native side of the window's own.
        EXPECT_EQ((*report)["ipcRenderer"], "undefined");
        EXPECT_EQ((*report)["tabroNative"], "undefined");
        EXPECT_EQ((*report)["emitter"], "undefined");
        EXPECT_EQ((*report)["handler"], "undefined");
        if (c.framed) {
            EXPECT_EQ((*report)["invoke"], "undefined");
        } else {
            // A top page has the framework's invoke, and the command is refused.
            EXPECT_EQ((*report)["invokeAnswer"], (json{{"ok", false}, {"error", "Command tb_send not allowed by ACL"}}));
        }
    }
    EXPECT_EQ(printer.accepted(), 0u);
    EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace tabro::test
