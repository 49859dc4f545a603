/*
 * Sets up one private desktop session for the whole test program through a gtest global
 * environment: XDG data and config folders inside a temporary folder, an in-memory GSettings
 * backend, the accessibility bridge turned off, and a private D-Bus daemon whose address becomes
 * the session bus. Its state sits in one function-local object that the DesktopSession accessors
 * and bus_name_has_owner read, so those are only usable between the environment's SetUp and
 * TearDown. The rest of the file starts and ends child processes, drives the default GLib main
 * context from the test thread, and posts work onto that context.
 */
#include "e2e_plugins/desktop_session.hpp"
#include "support/private_bus.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

// Handed to posix_spawnp so that each child inherits the XDG, GSettings and bus variables set in
// SetUp.
extern char** environ;

namespace tabro::test {
namespace {

struct SessionState {
    std::unique_ptr<TempFolder> root;
    std::string bus_address;
    std::unique_ptr<PrivateBus> bus;
};

// A function-local static is built on first use, so it already exists when the environment
// registered at static-initialisation time first reaches it.
SessionState& state()
{
    static SessionState s;
    return s;
}

class SessionEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A failed ASSERT only returns from SetUp, so without a display none of the folders or the
        // bus are set up.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X display: run them under xvfb-run -a";
        auto& s = state();
        s.root = std::make_unique<TempFolder>();
        const auto& root = s.root->path();
        // The folders must exist before the XDG variables point at them.
        for (auto sub : {"data", "sysdata", "config"}) std::filesystem::create_directories(root / sub);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        // The machine's applications stay out; its MIME database and icons are needed to draw.
        ::setenv("XDG_DATA_DIRS", (root / "sysdata").c_str(), 1);
        // Links to the system's shared folders rather than copies; the link targets must exist for
        // drawing to work.
        for (auto shared : {"mime", "icons"})
            std::filesystem::create_directory_symlink(std::filesystem::path("/usr/share") / shared, root / "sysdata" / shared);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);

        // A bus of our own, so nothing of the machine's session takes part.
        s.bus = std::make_unique<PrivateBus>(root);
        s.bus_address = s.bus->address();
        // An empty address is how a daemon that failed to start shows up here.
        ASSERT_FALSE(s.bus_address.empty()) << "dbus-daemon did not start";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", s.bus_address.c_str(), 1);
    }

    void TearDown() override
    {
        auto& s = state();
        // The bus ends before this program does. GLib ends a program whose session bus goes
        // away, from the loop that opened the bus: the notifier's, which still runs.
        if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(session, FALSE);
            g_object_unref(session);
        }
        // The bus goes first because its files live under the root folder removed next.
        s.bus.reset();
        s.root.reset();
    }
};

// Runs during static initialisation; gtest takes ownership of the environment object.
[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

}  // namespace

// Dereferences the root folder, so calling this before SetUp or after TearDown reaches a null
// pointer.
const std::filesystem::path& DesktopSession::root() { return state().root->path(); }

const std::string& DesktopSession::bus_address() { return state().bus_address; }

// argv must hold at least the program name; posix_spawnp searches PATH for it. The const_cast only
// fits the C signature, and the strings stay alive in argv for the whole call.
ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

// Sends SIGTERM and polls up to 100 times 20 ms (about 2 s) for the exit, then SIGKILL and a
// blocking wait; setting pid_ to -1 makes later calls, such as the destructor's, do nothing.
void ChildProcess::stop()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool bus_name_has_owner(const std::string& name) { return state().bus && state().bus->has_owner(name); }

// Each pass runs one non-blocking iteration of the default context and sleeps 2 ms only when
// nothing was dispatched, so it neither blocks on an empty loop nor spins hot; it returns false
// once a check of done fails after the deadline.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The work is moved to the heap and runs once from an idle source on whichever thread iterates the
// default context; the destroy callback deletes it, also when the source is removed before it ran.
void GlibMainThread::post(std::function<void()> work)
{
    using Work = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

}  // namespace tabro::test
