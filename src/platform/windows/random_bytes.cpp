#include "platform/random_bytes.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

namespace tabro::platform {
namespace {

using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);

// The system's preferred generator, which exists from Windows 10 on; looked up once. The
// library stays loaded for the life of the process.
ProcessPrngFunction process_prng()
{
    static const ProcessPrngFunction function = [] {
        HMODULE library = LoadLibraryW(L"bcryptprimitives.dll");
        return library ? reinterpret_cast<ProcessPrngFunction>(
                             reinterpret_cast<void*>(GetProcAddress(library, "ProcessPrng")))
                       : nullptr;
    }();
    return function;
}

}  // namespace

std::optional<std::string> fill_random(std::span<std::byte> buffer)
{
    auto* bytes = reinterpret_cast<PBYTE>(buffer.data());
    if (auto prng = process_prng()) {
        if (!prng(bytes, buffer.size())) return "ProcessPrng failed";
        return std::nullopt;
    }
    // Older systems: the same generator through the documented call, in pieces its 32-bit
    // length can hold.
    for (std::size_t done = 0; done < buffer.size();) {
        const auto piece = static_cast<ULONG>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
        const NTSTATUS status = BCryptGenRandom(nullptr, bytes + done, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            char text[64];
            std::snprintf(text, sizeof text, "BCryptGenRandom failed (status 0x%08lX)", static_cast<unsigned long>(status));
            return std::string(text);
        }
        done += piece;
    }
    return std::nullopt;
}

}  // namespace tabro::platform
