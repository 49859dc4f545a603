#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace tabro::machine {

// A version 4 UUID (RFC 9562) made from 16 random bytes, as 36 lower-case characters in
// the groups 8-4-4-4-12.
std::string uuid_v4_text(std::array<std::byte, 16> random);

}  // namespace tabro::machine
