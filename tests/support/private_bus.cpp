/*
 * Starts a session-bus daemon of its own and keeps its address. The constructor writes a config
 * that listens on a socket inside folder/bus and allows monitoring and owning any name. It then
 * spawns the daemon, handing it the write end of a pipe on which the daemon prints its address;
 * read_line waits up to ten seconds for that line. The destructor sends SIGTERM, and SIGKILL after
 * about two seconds. has_owner and the bus helpers in the other files reach the bus through
 * short-lived connections from open_bus_connection.
 */
#include "support/private_bus.hpp"

#include <gio/gio.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace tabro::test {
namespace {

// dbus-daemon writes its address to the pipe once it listens.
std::string read_line(int fd, std::chrono::milliseconds limit)
{
    // Reads one byte at a time so nothing past the newline is taken. It gives up at the deadline,
    // on end of file (every write end closed) or on a read error, and returns whatever it has
    // read.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (line.empty() || line.back() != '\n') {
        // The time left is recomputed before each byte: with a 10 s limit and 3 s already spent,
        // poll gets 7000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        if (::read(fd, &c, 1) != 1) break;
        line += c;
    }
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

}  // namespace

PrivateBus::PrivateBus(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "bus");
    const auto config = folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << (folder / "bus").string()
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int address_pipe[2];
    // Without a pipe no daemon starts and the address stays empty.
    if (::pipe(address_pipe) != 0) return;
    const std::vector<std::string> argv{"dbus-daemon", "--nofork", "--config-file=" + config.string(),
                                        "--print-address=" + std::to_string(address_pipe[1])};
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    ::close(address_pipe[1]);
    if (pid_ > 0) address_ = read_line(address_pipe[0], std::chrono::seconds(10));
    ::close(address_pipe[0]);
}

PrivateBus::~PrivateBus()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 100 checks 20 ms apart give the daemon about two seconds to exit.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

GDBusConnection* open_bus_connection(const std::string& address)
{
    // These flags make the connection authenticate and register with the bus, so it has a unique
    // name and can call the bus daemon.
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

bool PrivateBus::has_owner(const std::string& name) const
{
    GDBusConnection* bus = open_bus_connection(address_);
    if (bus == nullptr) return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    // The reply is an independent value, so the connection can be closed before it is read.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    // A failed call, or no answer within 5 s, counts as no owner.
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace tabro::test
