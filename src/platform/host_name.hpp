#pragma once
// The computer's network name, which names this device where the system offers no
// computer-name variable.

#include <optional>
#include <string>

namespace tabro::platform {

// The host name, or nothing when the system cannot tell it.
std::optional<std::string> host_name();

}  // namespace tabro::platform
