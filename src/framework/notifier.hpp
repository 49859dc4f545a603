#pragma once
// Desktop notifications: the notification plugin's interface.

#include <functional>
#include <optional>
#include <string>

namespace tabro::framework {

class Notifier {
public:
    // The outcome of one notification: nothing once the notification server took it, else
    // the error text.
    using Outcome = std::function<void(std::optional<std::string> error)>;

    virtual ~Notifier() = default;
    // Hands over a notification with exactly a title and a body, both as plain text, and
    // returns at once: it never waits for the notification server, so any thread may call it,
    // holding any lock. `outcome` (may be empty) is called exactly once, on a thread of the
    // notifier's own or on the caller's, except for a notification still waiting when the
    // notifier goes away: that one is dropped without an outcome.
    virtual void notify(std::string title, std::string body, Outcome outcome) = 0;
};

}  // namespace tabro::framework
