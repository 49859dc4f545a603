#pragma once
// The calling thread's stack, for crash reports.

#include <cstdint>
#include <string>
#include <vector>

namespace tabro::platform {

struct StackFrame {
    std::uintptr_t address = 0;
    std::string function;  // demangled when the symbol is known; may be empty
    std::string module;    // the executable or library; may be empty
};

// Innermost frame first. Never fails; empty when the system cannot walk the stack.
std::vector<StackFrame> current_stack(std::size_t max_frames = 64);

}  // namespace tabro::platform
