#pragma once
// Desktop notifications: the notification plugin's interface.

#include <optional>
#include <string>

namespace tabro::framework {

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows a notification with exactly a title and a body, both as plain text. Callable from
    // any thread; waits until the notification server accepted it (not until it is shown or
    // dismissed). Returns the error text on failure, nothing on success.
    virtual std::optional<std::string> notify(std::string title, std::string body) = 0;
};

}  // namespace tabro::framework
