#pragma once
// A notification server that takes every call and never answers: what a hung notification
// service looks like to its callers. It owns org.freedesktop.Notifications on a bus and keeps
// count of what it holds; when it goes, the bus tells the callers still waiting.

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tabro::test {

class SilentNotificationServer {
public:
    explicit SilentNotificationServer(const std::string& bus_address);
    SilentNotificationServer(const SilentNotificationServer&) = delete;
    SilentNotificationServer& operator=(const SilentNotificationServer&) = delete;
    ~SilentNotificationServer();

    // Whether it became the owner of the name.
    bool serving() const { return serving_; }
    // The members of the calls it took (and will never answer), in order ("GetCapabilities",
    // "Notify"...), and the summaries of the Notify calls among them.
    std::vector<std::string> calls() const;
    std::vector<std::string> summaries() const;

private:
    // Shared with the filter, which may still run on GDBus's thread while this goes.
    struct Held {
        std::mutex mutex;
        std::vector<std::string> calls, summaries;
    };
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer held_ptr);

    GDBusConnection* connection_ = nullptr;
    bool serving_ = false;
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

}  // namespace tabro::test
