#include "platform/windows/system_error_text.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"
#include "text/unicode_text.hpp"

namespace tabro::platform {

std::string system_error_text(unsigned long code)
{
    wchar_t buffer[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    // The system's messages end in a line break, which has no place inside our texts.
    std::string message = length ? std::string(text::trim_white_space(from_wide({buffer, length})))
                                 : "Unknown error " + std::to_string(code);
    return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace tabro::platform
