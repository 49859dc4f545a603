#pragma once
// The login-item manager: switches the entry that starts the program at sign-in on and off.
// The entry's launch arguments are fixed when the manager is made.

#include <optional>
#include <string>

namespace tabro::framework {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Writes (true) or removes (false) the entry, whatever its current state. Returns the
    // error text on failure, nothing on success.
    virtual std::optional<std::string> set_enabled(bool enabled) = 0;
};

}  // namespace tabro::framework
