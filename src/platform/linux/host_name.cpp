/*
 * Asks the system for its host name, giving nothing on failure or an empty name.
 */
#include "platform/host_name.hpp"

#include <unistd.h>

#include <array>
#include <cstring>

namespace tabro::platform {

std::optional<std::string> host_name()
{
    std::array<char, 256> name{};
    // Passing one byte less keeps the last byte zero, so strnlen stops even on a truncated name.
    if (::gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
    std::string text(name.data(), ::strnlen(name.data(), name.size()));
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace tabro::platform
