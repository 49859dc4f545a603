/*
 * Reads the MachineGuid value under HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Cryptography, treats its
 * raw bytes as UTF-16, and returns it as trimmed UTF-8. Every failure along the way gives nullopt:
 * the open, either query, a non-string type, bad UTF-16 or a value that is empty after trimming.
 */
#include "platform/os_machine_id.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "text/unicode_text.hpp"
#include "text/utf16.hpp"

namespace tabro::platform {
namespace {

// Closes the registry key when the function returns by any path, once a handle has been stored.
struct Key {
    HKEY handle = nullptr;
    ~Key()
    {
        if (handle) RegCloseKey(handle);
    }
};

}  // namespace

// The installation's MachineGuid, always from the process's own (64-bit) registry view.
std::optional<std::string> read_os_machine_id()
{
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64)) return std::nullopt;

    Key key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ, &key.handle) !=
        ERROR_SUCCESS) {
        // Cleared so that the destructor never closes a handle the failed open may have left.
        key.handle = nullptr;
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    // A null buffer asks only for the value's size in bytes, which sizes the second read.
    if (RegQueryValueExW(key.handle, L"MachineGuid", nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key.handle, L"MachineGuid", nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // An expandable string is taken as it is, never expanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;

    // Bytes become UTF-16 units, so an odd trailing byte is dropped; for example 77 bytes give 38
    // units.
    std::u16string value(size / sizeof(char16_t), u'\0');
    std::copy_n(data.data(), value.size() * sizeof(char16_t), reinterpret_cast<BYTE*>(value.data()));
    while (!value.empty() && value.back() == u'\0') value.pop_back();
    auto utf8 = text::utf16_to_utf8(value);
    if (!utf8) return std::nullopt;
    const std::string_view trimmed = text::trim_white_space(*utf8);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace tabro::platform
