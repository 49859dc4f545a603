#pragma once
// Watches a session bus, as dbus-monitor does, for the Notify calls that reach the
// notification server.

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <vector>

namespace tabro::test {

struct NotifyCall {
    std::string app_name, summary, body;
};

class NotifyMonitor {
public:
    explicit NotifyMonitor(const std::string& bus_address);
    NotifyMonitor(const NotifyMonitor&) = delete;
    NotifyMonitor& operator=(const NotifyMonitor&) = delete;
    ~NotifyMonitor();

    bool active() const { return active_; }
    std::vector<NotifyCall> calls();

private:
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self_ptr);

    GDBusConnection* connection_ = nullptr;
    bool active_ = false;
    std::mutex mutex_;
    std::vector<NotifyCall> calls_;
};

}  // namespace tabro::test
