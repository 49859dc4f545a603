/*
 * Captures the current call stack and names each frame's module and function where the dynamic
 * linker can.
 */
#include "platform/stack_trace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace tabro::platform {

std::vector<StackFrame> current_stack(std::size_t max_frames)
{
    std::vector<void*> addresses(max_frames);
    // At most max_frames addresses are captured.
    const int count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
    std::vector<StackFrame> frames;
    for (int i = 0; i < count; ++i) {
        StackFrame frame{.address = reinterpret_cast<std::uintptr_t>(addresses[i])};
        Dl_info info{};
        // When dladdr finds nothing, the frame keeps only its address.
        if (::dladdr(addresses[i], &info) != 0) {
            if (info.dli_fname) frame.module = info.dli_fname;
            if (info.dli_sname) {
                int status = 0;
                // The demangled name is allocated with malloc, so it is freed with free.
                std::unique_ptr<char, decltype(&std::free)> name(
                    abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
                // A symbol that does not demangle is kept as it stands.
                frame.function = status == 0 && name ? name.get() : info.dli_sname;
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace tabro::platform
