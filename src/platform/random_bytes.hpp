#pragma once
// The system's cryptographic random source.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace tabro::platform {

// Fills the buffer; an error text when the source fails.
std::optional<std::string> fill_random(std::span<std::byte> buffer);

}  // namespace tabro::platform
