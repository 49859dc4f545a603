#pragma once
// The operating system's own identifier of this installation, the source of the machine id.

#include <optional>
#include <string>

namespace tabro::platform {

// The identifier trimmed of white space, or nothing when the system has none (missing,
// unreadable, not valid text or blank). Why it is missing is of no use to the caller.
std::optional<std::string> read_os_machine_id();

}  // namespace tabro::platform
