#pragma once
// What crash reports say about the computer they come from.

#include <string>
#include <string_view>

namespace tabro::platform {

// The platform this build runs on, as the page and crash reports name it.
#ifdef _WIN32
inline constexpr std::string_view this_os = "windows";
#else
inline constexpr std::string_view this_os = "linux";
#endif

struct SystemInfo {
    std::string os_name;         // "Linux", "Windows"
    std::string os_version;      // the distribution's or system's version; may be empty
    std::string kernel_version;  // may be empty
    std::string arch;            // "x86_64", ...; may be empty
};

// Never fails: what cannot be read stays empty.
SystemInfo system_info();

}  // namespace tabro::platform
