/*
 * Reports the OS name, the distribution version from os-release, and the kernel release and
 * machine from uname.
 */
#include "platform/system_info.hpp"

#include <sys/utsname.h>

#include <fstream>

namespace tabro::platform {
namespace {

// VERSION_ID of os-release, unquoted.
std::string distribution_version()
{
    // /etc/os-release is read first; the first VERSION_ID line found wins.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.starts_with("VERSION_ID=")) continue;
            // Eleven is the length of "VERSION_ID=".
            std::string value = line.substr(11);
            // Matching quotes are stripped: VERSION_ID="x" gives x.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

}  // namespace

SystemInfo system_info()
{
    // The version is empty when neither file has it; kernel and architecture stay empty when uname
    // fails.
    SystemInfo info{.os_name = "Linux", .os_version = distribution_version()};
    utsname names{};
    if (::uname(&names) == 0) {
        info.kernel_version = names.release;
        info.arch = names.machine;
    }
    return info;
}

}  // namespace tabro::platform
