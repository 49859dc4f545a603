#pragma once
// Notifications through libnotify (the freedesktop notification service), under the
// application identifier as the application name. libnotify only makes blocking D-Bus calls,
// so they all run on a thread of their own that no caller waits for: a server that takes a
// call and never answers holds up nothing but the notifications behind it.

#include "framework/notifier.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace tabro::framework::gtk {

class LibnotifyNotifier final : public Notifier {
public:
    // At most this many notifications wait for the server at a time, the one being handed
    // over included; more are refused at once. A server that never answers holds each for
    // D-Bus's time limit (25 s), so the wait cannot grow without bound.
    static constexpr std::size_t max_waiting = 16;

    explicit LibnotifyNotifier(std::string app_name);
    // Drops the notifications still waiting, without an outcome, and returns at once.
    ~LibnotifyNotifier() override;
    LibnotifyNotifier(const LibnotifyNotifier&) = delete;
    LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

    void notify(std::string title, std::string body, Outcome outcome) override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tabro::framework::gtk
