/*
 * Checks post_remote_log, which posts a JSON record through a telemetry::HttpClient without
 * blocking the caller; tests wait with client.wait_idle before inspecting anything. A failed post
 * leaves exactly one debug line on the print logger and an error answer leaves none. The fixture
 * therefore lowers that logger to debug, captures its output and filters for the "logger: " lines.
 * The last test runs the real post behind the print-job handler against a host that never answers.
 */
#include "telemetry/remote_log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "print/job_handler.hpp"
#include "print/print_harness.hpp"
#include "runtime/log.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "telemetry/capture_server.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The remote log's failure line is a debug line: let it through for these tests.
class RemoteLog : public testing::Test {
protected:
    // Without the debug level the failure line would be dropped and every "one line" assertion
    // would fail.
    RemoteLog() { log::get(log::print)->set_level(spdlog::level::debug); }
    ~RemoteLog() override { log::get(log::print)->set_level(spdlog::level::info); }

    std::vector<std::string> logger_lines() const
    {
        std::vector<std::string> out;
        for (auto& line : capture.lines())
            if (line.find("[tabro_desktop_lib::print][DEBUG] logger: ") != std::string::npos) out.push_back(line);
        return out;
    }

    // No proxy from the machine's environment may take loopback traffic elsewhere.
    ScopedEnv no_proxy_a{"HTTP_PROXY", std::nullopt}, no_proxy_b{"http_proxy", std::nullopt};
    ScopedEnv no_proxy_c{"HTTPS_PROXY", std::nullopt}, no_proxy_d{"https_proxy", std::nullopt};
    // ALL_PROXY is cleared here as well, along with the HTTP and HTTPS variables.
    ScopedEnv no_proxy_e{"ALL_PROXY", std::nullopt}, no_proxy_f{"all_proxy", std::nullopt};
    LogCapture capture;
    // One client is shared by each test's posts, and wait_idle tracks all of them.
    telemetry::HttpClient client{"TabroDesktop/3.1.1"};
};

// The non-ASCII text checks that the body carries the UTF-8 bytes as they are, without escapes.
const json record = {
    {"data", {{"success", "Print Success"}, {"table", "Café Olé – 4"}}},
    {"machineUniqueId", std::string(64, 'a')},
    {"type", "printer-callback"},
};

TEST_F(RemoteLog, PostsTheRecordAsCompactUtf8JsonWithOnlyTheClientsHeaders)
{
    CaptureServer server;
    telemetry::post_remote_log(client, record, {.url = server.origin() + "/api/electron/logger"});
    ASSERT_TRUE(client.wait_idle(30s));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/electron/logger");
    EXPECT_EQ(r.headers.at("content-type"), "application/json");
    EXPECT_EQ(r.headers.at("user-agent"), "TabroDesktop/3.1.1");
    // The body is compact, with no spaces, and keys appear in sorted order.
    EXPECT_EQ(r.body, "{\"data\":{\"success\":\"Print Success\",\"table\":\"Café Olé – 4\"},\"machineUniqueId\":\"" +
                          std::string(64, 'a') + "\",\"type\":\"printer-callback\"}");
    // None of the client's credential headers may be attached to this post.
    for (const char* header : {"authorization", "cookie", "x-sentry-auth"}) EXPECT_EQ(r.headers.count(header), 0u);
    EXPECT_TRUE(logger_lines().empty());
}

TEST_F(RemoteLog, AnErrorAnswerIsNeitherLoggedNorRetried)
{
    // A 500 answer still counts as a delivered post: one request and no log line.
    CaptureServer server(500);
    telemetry::post_remote_log(client, record, {.url = server.origin() + "/api/electron/logger"});
    ASSERT_TRUE(client.wait_idle(30s));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(logger_lines().empty());
}

TEST_F(RemoteLog, ARefusedConnectionGivesOneDebugLine)
{
    // Nothing listens on this port, so the connection is refused at once.
    RefusedPort refused;
    telemetry::post_remote_log(client, record, {.url = refused.origin() + "/api/electron/logger"});
    ASSERT_TRUE(client.wait_idle(30s));
    const auto lines = logger_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Couldn't connect"), std::string::npos) << lines[0];
}

// A TLS listener on loopback with a certificate nobody vouches for: the post must refuse it.
TEST_F(RemoteLog, AnUntrustedCertificateIsRefused)
{
    TempFolder folder;
    const std::string key = (folder / "key.pem").string(), cert = (folder / "cert.pem").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" + key +
                           "' -out '" + cert + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    // One connection, then it ends; the time limit only guards against a test that goes wrong.
    FILE* server = ::popen(
        ("timeout 60 openssl s_server -www -accept 127.0.0.1:0 -naccept 1 -cert '" + cert + "' -key '" + key + "' 2>&1")
            .c_str(),
        "r");
    ASSERT_NE(server, nullptr);
    std::string port;
    char line[256];
    while (port.empty() && std::fgets(line, sizeof line, server)) {
        const std::string text = line;
        if (text.starts_with("ACCEPT 127.0.0.1:")) port = text.substr(17, text.find_first_of("\r\n") - 17);
    }
    ASSERT_FALSE(port.empty());

    // Posts over TLS to the listener; certificate verification must fail before any request is
    // written.
    telemetry::post_remote_log(client, record, {.url = "https://127.0.0.1:" + port + "/api/electron/logger"});
    ASSERT_TRUE(client.wait_idle(30s));
    // Whatever s_server printed after the handshake; with -www it would echo a request that
    // reached it.
    std::string rest;
    while (std::fgets(line, sizeof line, server)) rest += line;
    ::pclose(server);

    const auto lines = logger_lines();
    ASSERT_EQ(lines.size(), 1u);
    // The single debug line names the certificate as the reason.
    EXPECT_NE(lines[0].find("certificate"), std::string::npos) << lines[0];
    EXPECT_EQ(rest.find("POST"), std::string::npos) << "the record crossed an untrusted connection";
}

// The real post behind the print-job handler, against a log host that never answers: every
// job gets its answer while its post still waits, one post per job, and each post ends
// with one debug line at its 10 s time-out.
TEST_F(RemoteLog, ASilentHostNeverDelaysThePrintAnswer)
{
    // The silent server keeps both posts pending until the client's own time-out.
    CaptureServer silent(std::nullopt);
    ScriptedSpooler spooler;
    spooler.printers = {{"Kitchen", true}};
    PrintHarness harness(&spooler);
    // Routes the handler's remote-log hook to the real post, aimed at the silent host.
    harness.services.post_remote_log = [&](json r) {
        telemetry::post_remote_log(client, r, {.url = silent.origin() + "/api/electron/logger"});
    };
    for (const char* id : {"job-1", "job-2"}) {
        // Each job prints to the "Kitchen" printer listed in the scripted spooler and must be
        // answered while its post is still pending.
        const auto answer = harness.run(print::handle_job(
            harness.services, {.print_id = id, .print_id_shown = id, .printer_type = "usb", .host = "Kitchen"},
            [] { return escpos::Receipt{{'x'}}; }));
        EXPECT_EQ(answer.text, "Print Success");
    }
    // With zero wait, the client is still busy, which proves the answers came back before the
    // posts finished.
    EXPECT_FALSE(client.wait_idle(0ms)) << "the answers waited for the posts";
    ASSERT_TRUE(silent.wait_for(2));
    // 60 s leaves room for the two 10 s time-outs.
    ASSERT_TRUE(client.wait_idle(60s));
    EXPECT_EQ(silent.requests().size(), 2u);
    const auto lines = logger_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("timed out"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace tabro::test
