#pragma once
// A desktop session of the test program's own: a private D-Bus session bus, XDG folders in a
// temporary folder (so no handler or setting of the machine takes part), the X display of
// xvfb-run, and a GLib main loop driven by the test thread as the main thread.

#include "runtime/main_thread.hpp"
#include "support/temp_folder.hpp"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tabro::test {

// The session of this test program, set up before the first test (see desktop_session.cpp).
struct DesktopSession {
    static const std::filesystem::path& root();
    static const std::string& bus_address();
};

// A process of the test, ended (SIGTERM, then SIGKILL) and reaped when this goes.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }
    void stop();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Whether a bus name has an owner on the session bus.
bool bus_name_has_owner(const std::string& name);

// Iterates the default GLib main context on the calling thread until `done` holds.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

class GlibMainThread final : public runtime::MainThread {
public:
    void post(std::function<void()> work) override;
    bool is_current() const override { return std::this_thread::get_id() == owner_; }

private:
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace tabro::test
