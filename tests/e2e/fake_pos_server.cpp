/*
 * Runs a Python HTTPS server for end-to-end tests on a loopback address of this process's own. It
 * uses a throwaway certificate authority whose server certificate names the POS domain and its
 * subdomains, an outside host and a sign-in host. start writes the certificates, a hosts file
 * pointing those names at the address, a resolv.conf and a CA bundle into the folder. It then
 * launches the server and waits until port 443 accepts connections. bindings lists those files
 * against the system paths they stand for, so start must succeed before a program runs with them.
 * wait_for_report polls the folder for a named JSON file.
 */
#include "e2e/fake_pos_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "config/builtin.hpp"

extern char** environ;

namespace tabro::test {
namespace {

using namespace std::chrono_literals;

const std::string pos_domain(config::pos_domain);

// Output is thrown away, and only an exit status of zero counts as success.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Opens a new socket for each probe and closes it whatever connect returned, so the polling loop
// in start does not pile up descriptors.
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

}  // namespace

const std::string FakePosServer::outside_host = "shop.untrusted.example";
const std::string FakePosServer::signin_host = "pos-test" + std::string(config::signin_hosting_suffix);

// getpid() % 250 keeps the last byte between 2 and 251; process 1000 gets 127.0.0.2.
FakePosServer::FakePosServer()
    // A loopback address of this test program's own, so parallel runs do not meet on 443.
    : address_("127.0.0." + std::to_string(2 + ::getpid() % 250))
{
}

bool FakePosServer::start(const std::string& page)
{
    const std::string dir = folder().string();
    write_file(folder_ / "server.ext", "subjectAltName=DNS:" + pos_domain + ",DNS:*." + pos_domain + ",DNS:" + outside_host
                                           + ",DNS:" + signin_host
                                           + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // The three openssl steps are chained with &&, so a failing step skips the rest. They make a
    // CA valid for two days, then a key and request for the server, then the certificate the CA
    // signs with the names from server.ext.
    const bool made =
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Tabro Test CA' -keyout " + dir + "/ca.key -out "
            + dir + "/ca.pem -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign'")
        && run("openssl req -newkey rsa:2048 -nodes -subj '/CN=" + pos_domain + "' -keyout " + dir + "/server.key -out "
               + dir + "/server.csr")
        && run("openssl x509 -req -days 2 -in " + dir + "/server.csr -CA " + dir + "/ca.pem -CAkey " + dir
               + "/ca.key -CAcreateserial -out " + dir + "/server.pem -extfile " + dir + "/server.ext");
    if (!made) {
        ADD_FAILURE() << "openssl could not make the test certificates";
        return false;
    }
    // The system bundle plus the test CA, so the program trusts the fake server while other
    // certificates still verify.
    write_file(folder_ / "bundle.crt", read_file("/etc/ssl/certs/ca-certificates.crt") + "\n" + read_file(folder_ / "ca.pem"));
    write_file(folder_ / "hosts", "127.0.0.1 localhost\n" + address_ + " " + pos_domain + " app." + pos_domain + " launch."
                                      + pos_domain + " other." + pos_domain + " " + outside_host + " " + signin_host + "\n");
    // Nothing answers there, so no name leaks to the machine's real resolver.
    write_file(folder_ / "resolv.conf", "nameserver 127.0.0.9\n");

    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/env", "python3", TABRO_SOURCE_DIR "/tests/e2e/fake_pos.py", address_, "443",
                                 dir + "/server.pem", dir + "/server.key", TABRO_SOURCE_DIR "/tests/e2e/" + page, dir},
        env, folder(), "fake_pos");
    // Polls every 50 ms for up to 20 s, then probes once more, since the loop also ends at the
    // deadline.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!accepts_connections(address_, 443) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    if (!accepts_connections(address_, 443)) {
        ADD_FAILURE() << "the fake POS server did not start: " << server_->output();
        return false;
    }
    return true;
}

std::vector<Binding> FakePosServer::bindings() const
{
    return {{folder_ / "hosts", "/etc/hosts"},
            {folder_ / "resolv.conf", "/etc/resolv.conf"},
            {folder_ / "bundle.crt", "/etc/ssl/certs/ca-certificates.crt"}};
}

std::optional<nlohmann::json> FakePosServer::wait_for_report(const std::string& name, std::chrono::milliseconds limit) const
{
    const auto file = folder_ / (name + ".json");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Parsing with exceptions off gives a discarded value, not nullopt, for a file that is not
        // valid JSON. The first time the file exists, its contents are returned at once.
        if (std::filesystem::exists(file)) return nlohmann::json::parse(read_file(file), nullptr, false);
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

}  // namespace tabro::test
