#pragma once
// The entry that starts the program at the user's sign-in. Its launch arguments are fixed
// when the framework sets it up; the program only switches it on and off.

#include <optional>
#include <string>

namespace tabro::framework {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Adds or removes the entry, whatever its current state; an error text on failure.
    virtual std::optional<std::string> set_enabled(bool enabled) = 0;
};

}  // namespace tabro::framework
