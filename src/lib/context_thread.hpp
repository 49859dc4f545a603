#pragma once
// The application context (identity and the resolved access list) is built once at start on
// a thread of its own with a large stack, and handed back through the join.

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "framework/app_builder.hpp"

namespace tabro::lib {

inline constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// The built-in configuration of the program.
framework::Context generate_context();

// Why the context was not built.
struct ContextFailure {
    enum class Kind {
        thread_not_started,  // the thread could not be made
        builder_failed,      // the builder threw on its thread
    } kind;
    std::string text;
};

using ContextResult = std::variant<framework::Context, ContextFailure>;

// Runs `build` on a new thread with `stack_size` bytes of stack and waits for it.
ContextResult build_context_on_thread(const std::function<framework::Context()>& build,
                                      std::size_t stack_size = context_thread_stack);

}  // namespace tabro::lib
