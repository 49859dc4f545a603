/*
 * Runs a private CUPS scheduler for the tests under a fresh temporary folder: the constructor
 * builds the folder tree, writes the scheduler and client configuration, points this process's
 * CUPS environment at the private socket, forks cupsd in the foreground and waits for its socket
 * to appear. Only after the constructor returns can the queue methods be used; each one runs a
 * CUPS admin tool through the shell, and that tool inherits the environment set here. stop kills
 * and reaps the scheduler and deletes the folder, and a second call does nothing.
 */
#include "private_cupsd.hpp"

#include "support/loopback_printer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace tabro::test {
namespace {

// The stream is a temporary, so it closes and flushes at the end of the statement, before cupsd is
// started and reads the file.
void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

}  // namespace

PrivateCupsd::PrivateCupsd()
{
    // mkdtemp overwrites the XXXXXX in place, so after the call pattern holds the real folder name
    // that root_ keeps.
    char pattern[] = "/tmp/tabro-cupsd-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    namespace fs = std::filesystem;
    for (auto dir : {"etc", "etc/ppd", "run", "spool", "spool/tmp", "cache", "state", "log", "home"})
        fs::create_directories(root_ / dir);
    // The scheduler's helpers run as lp and must reach the folder.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // Like /tmp: anyone may write, and the sticky bit lets only a file's owner remove it.
    fs::permissions(root_ / "spool/tmp", fs::perms::all | fs::perms::sticky_bit);

    // The same socket path serves as a Listen address, as the client ServerName and as
    // CUPS_SERVER.
    auto socket = (root_ / "run/cups.sock").string();
    auto dir = root_.string();
    // The Limit block has no Allow or Deny lines, so with deny,allow every operation is allowed
    // without authentication.
    write_file(root_ / "etc/cupsd.conf",
               "LogLevel info\nListen 127.0.0.1:" + std::to_string(free_port()) + "\nListen " + socket +
                   "\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                   "<Location />\nOrder allow,deny\nAllow localhost\n</Location>\n"
                   "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
    write_file(root_ / "etc/cups-files.conf",
               "User lp\nGroup lp\nSystemGroup root\nServerRoot " + dir + "/etc\nRequestRoot " + dir +
                   "/spool\nTempDir " + dir + "/spool/tmp\nCacheDir " + dir + "/cache\nStateDir " + dir +
                   "/state\nErrorLog " + dir + "/log/error_log\nAccessLog " + dir + "/log/access_log\nPageLog " +
                   dir + "/log/page_log\n");
    write_file(root_ / "etc/client.conf", "ServerName " + socket + "\n");

    // This process and the lpadmin runs talk to the private scheduler only, with no user
    // options of the machine's own.
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    ::setenv("CUPS_SERVERROOT", (root_ / "etc").c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");

    pid_ = ::fork();
    // In the child; _exit(127) is reached only if execl fails, and it skips the destructors and
    // atexit handlers copied from the test program.
    if (pid_ == 0) {
        // Goes with the test program, even when that one crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root_ / "etc/cupsd.conf").c_str(), "-s",
                (root_ / "etc/cups-files.conf").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waits at most 200 × 25 ms = 5 s for the socket file, taken as the sign that the scheduler is
    // listening.
    for (int i = 0; i < 200; ++i) {
        if (fs::exists(socket)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A constructor that throws never runs its destructor, so the child and the folder are cleaned
    // up here.
    stop();
    throw std::runtime_error("cupsd did not start");
}

PrivateCupsd::~PrivateCupsd() { stop(); }

void PrivateCupsd::stop()
{
    // waitpid reaps the child; pid_ = -1 and the cleared root_ make later calls skip both steps.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    root_.clear();
}

void PrivateCupsd::admin(const std::string& tool, const std::string& arguments)
{
    // The shell splits arguments at spaces, so queue names must hold no spaces or shell
    // characters; stderr is discarded and any nonzero exit throws.
    std::string command = "/usr/sbin/" + tool + " " + arguments + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error(tool + " " + arguments + " failed");
}

void PrivateCupsd::add_raw_queue(const std::string& name, std::uint16_t port)
{
    // -E enables the queue and lets it accept jobs; the socket URI sends each job's bytes to the
    // given port.
    admin("lpadmin", "-p " + name + " -E -v socket://127.0.0.1:" + std::to_string(port));
}

void PrivateCupsd::set_default(const std::string& name)
{
    admin("lpadmin", "-d " + name);
}

void PrivateCupsd::stop_queue(const std::string& name)
{
    admin("cupsdisable", name);
}

void PrivateCupsd::refuse_jobs(const std::string& name)
{
    admin("cupsreject", name);
}

}  // namespace tabro::test
