#pragma once
// UTF-16 text as the Windows wide-character calls take and give it.

#include <optional>
#include <string>
#include <string_view>

namespace tabro::text {

// Bytes that are not UTF-8 become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// A surrogate that is not part of a valid pair becomes U+FFFD, so this never fails.
std::string utf16_to_utf8_lossy(std::u16string_view text);

// Nothing when the text holds a surrogate that is not part of a valid pair.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

}  // namespace tabro::text
