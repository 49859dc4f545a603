/*
 * Runs a private broker as a child process for one test. The constructor opens the temporary
 * folder to the broker's own user and writes the password file, then tries up to five free ports.
 * For each port, launch writes a config naming it and polls until the port accepts or the child
 * exits. stop and start keep port_, so a restart listens on the same port. pid_ is -1 whenever no
 * child runs, which makes stop do nothing and lets start launch again. subscriptions reads the log
 * file back, and publish runs the client tool as a separate process and waits for it.
 */
#include "support/mqtt_broker.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/loopback_printer.hpp"

extern char** environ;

namespace tabro::test {
namespace {

bool accepts_connections(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Spawns args[0], searched on the PATH, with this process's environment, and waits for it; returns
// its exit code, or -1 when spawning failed or the child did not exit normally (killed by a
// signal, say).
int run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    // The pointers point into args, which lives until the child has been waited for.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

MqttBroker::MqttBroker()
{
    namespace fs = std::filesystem;
    // Run as root, the broker drops to its own user, which must read the folder.
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    // "-c" makes the tool create the file anew; set_password passes no option, so the tool updates
    // the existing file.
    write_password_file({"-c"}, password);
    // Another test program may take a free port first: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A fresh port each attempt; launch has already reaped or stopped a child that failed, so
        // nothing is left running between attempts.
        port_ = free_port();
        if (launch()) return;
    }
    throw std::runtime_error("mosquitto did not start");
}

MqttBroker::~MqttBroker() { stop(); }

void MqttBroker::set_password(const std::string& new_password) { write_password_file({}, new_password); }

void MqttBroker::write_password_file(std::vector<std::string> options, const std::string& new_password)
{
    namespace fs = std::filesystem;
    std::vector<std::string> args = {"mosquitto_passwd"};
    args.insert(args.end(), options.begin(), options.end());
    // "-b" gives the password on the command line instead of asking for it.
    args.insert(args.end(), {"-b", (folder_ / "passwd").string(), user, new_password});
    if (run(std::move(args)) != 0) throw std::runtime_error("mosquitto_passwd failed");
    // The broker reads it as its own user.
    fs::permissions(folder_ / "passwd", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
}

bool MqttBroker::launch()
{
    namespace fs = std::filesystem;
    const fs::path log = folder_ / "broker.log";
    // Written by the broker's own user, and flushed line by line (unlike its standard output).
    if (!fs::exists(log)) write_file(log, "");
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    write_file(folder_ / "mosquitto.conf",
               "listener " + std::to_string(port_) + " 127.0.0.1\nallow_anonymous false\npassword_file " +
                   (folder_ / "passwd").string() + "\nuser root\npersistence false\nlog_dest file " + log.string() +
                   "\nlog_type all\n");
    pid_ = ::fork();
    // In the child, PR_SET_PDEATHSIG sends it SIGTERM if the test process dies, so no broker
    // outlives the test; _exit(127) runs only when exec failed.
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        (void)!std::freopen("/dev/null", "w", stdout);
        (void)!std::freopen("/dev/null", "w", stderr);
        ::execlp("mosquitto", "mosquitto", "-c", (folder_ / "mosquitto.conf").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Up to 400 rounds 10 ms apart, about four seconds. A round ends the wait either when the port
    // accepts, or when the child has already exited (for example because another program took the
    // port), in which case it is reaped and launch returns false.
    for (int i = 0; i < 400; ++i) {
        if (accepts_connections(port_)) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Timed out while the child still runs: terminate and reap it before the next attempt.
    stop();
    return false;
}

void MqttBroker::stop()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

void MqttBroker::start()
{
    // Already running: nothing to do.
    if (pid_ > 0) return;
    if (!launch()) throw std::runtime_error("mosquitto did not start again on port " + std::to_string(port_));
}

std::string MqttBroker::log() const
{
    std::error_code ec;
    if (!std::filesystem::exists(folder_ / "broker.log", ec)) return {};
    return read_file(folder_ / "broker.log");
}

std::size_t MqttBroker::subscriptions(const std::string& topic) const
{
    // The broker logs each granted filter on a line of its own: "<time>: \t<filter> (QoS 1)".
    std::istringstream lines(log());
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        // The leading tab anchors the whole filter: topic "a/b" counts "...: \ta/b (QoS 1)" but
        // not "...: \tx/a/b (QoS 1)", and a grant at any other QoS is not counted.
        if (line.ends_with("\t" + topic + " (QoS 1)")) ++count;
    }
    return count;
}

void MqttBroker::publish(const std::string& topic, const std::string& payload, bool retain) const
{
    std::vector<std::string> args{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port_), "-u", user,
                                  "-P", password, "-q", "1", "-t", topic};
    // A command-line argument holds at most 128 KiB: larger payloads go through a file.
    if (payload.size() > 64 * 1024) {
        write_file(folder_ / "payload", payload);
        args.insert(args.end(), {"-f", (folder_ / "payload").string()});
    } else {
        args.insert(args.end(), {"-m", payload});
    }
    if (retain) args.push_back("-r");
    // run waits for the tool to exit; a non-zero exit throws with the topic named.
    if (run(std::move(args)) != 0) throw std::runtime_error("mosquitto_pub failed on " + topic);
}

}  // namespace tabro::test
