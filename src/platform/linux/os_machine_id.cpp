#include "platform/os_machine_id.hpp"

#include "text/text_file.hpp"

namespace tabro::platform {

// systemd's id first; the D-Bus copy exists on systems without systemd.
std::optional<std::string> read_os_machine_id()
{
    if (auto id = text::read_trimmed_text_file("/etc/machine-id")) return id;
    return text::read_trimmed_text_file("/var/lib/dbus/machine-id");
}

}  // namespace tabro::platform
