#pragma once
// Between the program's UTF-8 texts and the UTF-16 wchar_t texts of the Windows calls.

#include <string>
#include <string_view>

#include "text/utf16.hpp"

namespace tabro::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

inline std::wstring to_wide(std::string_view text)
{
    const std::u16string wide = text::utf8_to_utf16(text);
    return {wide.begin(), wide.end()};
}

// Up to the first NUL, if any; an unpaired surrogate becomes U+FFFD.
inline std::string from_wide(std::wstring_view text)
{
    text = text.substr(0, text.find(L'\0'));
    return text::utf16_to_utf8_lossy({reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

}  // namespace tabro::platform
