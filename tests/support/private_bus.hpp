#pragma once
// A D-Bus session bus of a test's own: no service files (nothing starts on demand) and
// monitoring allowed, so a test can watch the calls on it.

#include <gio/gio.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tabro::test {

// A connection of its own to the bus at `address`, as a client of the bus (nullptr when it
// cannot be opened); the caller closes and releases it.
GDBusConnection* open_bus_connection(const std::string& address);

class PrivateBus {
public:
    // `folder`: where the bus keeps its configuration and socket; it must outlive the bus.
    explicit PrivateBus(const std::filesystem::path& folder);
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus();

    // Empty when the daemon did not start.
    const std::string& address() const { return address_; }
    // Whether a bus name has an owner on this bus.
    bool has_owner(const std::string& name) const;

private:
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace tabro::test
