#pragma once
// Windows error codes as the texts the program reports.

#include <string>

namespace tabro::platform {

// The system's message for a Windows error code, then " (os error N)".
std::string system_error_text(unsigned long code);

}  // namespace tabro::platform
