// The real program opening a POS page over https: the release build's POS domain is pointed
// at a loopback server inside a private mount namespace (hosts file, a CA bundle with a
// throwaway CA, a dead resolver), and the page reports which commands it could call.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "e2e/program_run.hpp"
#include "support/temp_folder.hpp"

namespace tabro::test {
namespace {

using namespace std::chrono_literals;

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool accepts_connections(const std::string& address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

class TrustedPageE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A loopback address of this test program's own, so parallel runs do not meet on 443.
        address = "127.0.0." + std::to_string(2 + ::getpid() % 250);
        const std::string dir = tls.path().string();
        write_file(tls / "server.ext",
                   "subjectAltName=DNS:tabropos.example,DNS:*.tabropos.example\n"
                   "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ASSERT_TRUE(run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Tabro Test CA' -keyout " + dir
                        + "/ca.key -out " + dir + "/ca.pem -addext 'basicConstraints=critical,CA:TRUE'"
                        + " -addext 'keyUsage=critical,keyCertSign,cRLSign'"));
        ASSERT_TRUE(run("openssl req -newkey rsa:2048 -nodes -subj '/CN=tabropos.example' -keyout " + dir
                        + "/server.key -out " + dir + "/server.csr"));
        ASSERT_TRUE(run("openssl x509 -req -days 2 -in " + dir + "/server.csr -CA " + dir + "/ca.pem -CAkey " + dir
                        + "/ca.key -CAcreateserial -out " + dir + "/server.pem -extfile " + dir + "/server.ext"));
        write_file(tls / "bundle.crt",
                   read_file("/etc/ssl/certs/ca-certificates.crt") + "\n" + read_file(tls / "ca.pem"));
        write_file(tls / "hosts", "127.0.0.1 localhost\n" + address
                                      + " tabropos.example app.tabropos.example launch.tabropos.example\n");
        // Nothing answers there, so no name leaks to the machine's real resolver.
        write_file(tls / "resolv.conf", "nameserver 127.0.0.9\n");

        server = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/env", "python3", TABRO_SOURCE_DIR "/tests/e2e/fake_pos.py", address,
                                     "443", dir + "/server.pem", dir + "/server.key",
                                     TABRO_SOURCE_DIR "/tests/e2e/pos_page.html", (tls / "report.json").string()},
            home.environment(), tls.path(), "fake_pos");
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!accepts_connections(address, 443) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(accepts_connections(address, 443)) << server->output();
    }

    std::vector<Binding> pointed_at_loopback()
    {
        return {{tls / "hosts", "/etc/hosts"},
                {tls / "resolv.conf", "/etc/resolv.conf"},
                {tls / "bundle.crt", "/etc/ssl/certs/ca-certificates.crt"}};
    }

    std::optional<nlohmann::json> wait_for_report(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(tls / "report.json")) return nlohmann::json::parse(read_file(tls / "report.json"));
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    TempFolder tls;
    IsolatedHome home;
    std::string address;
    std::unique_ptr<Child> server;
};

TEST_F(TrustedPageE2e, ThePosPageMayCallExactlyTheBridgeCommands)
{
    // keepInTray off, so switching it on shows in the file.
    std::filesystem::create_directories(home.config_folder());
    write_file(home.config_folder() / "settings.json", R"({"pos": "beta", "keepInTray": false})");

    Child program(program_command({}, pointed_at_loopback()), home.environment(), tls.path(), "program");
    const auto report = wait_for_report(60s);
    ASSERT_TRUE(report.has_value()) << program.output() << server->output();

    // tb_activate is the POS's to call, and the page passed the trust rule.
    EXPECT_EQ((*report)["activate"], (nlohmann::json{{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(nlohmann::json::parse(read_file(home.config_folder() / "settings.json"))["keepInTray"], true);
    // The settings commands belong to the program's own pages only.
    EXPECT_EQ((*report)["settingsGet"],
              (nlohmann::json{{"ok", false}, {"error", "Command tb_settings_get not allowed by ACL"}}));
    EXPECT_EQ((*report)["startUrl"],
              (nlohmann::json{{"ok", false}, {"error", "Command tb_start_url not allowed by ACL"}}));
}

}  // namespace
}  // namespace tabro::test
