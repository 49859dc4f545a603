#pragma once
// The short page a test print sends: reset, a bold centred title between two rules, the
// caller's lines, and a cut.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tabro::print {

std::vector<std::uint8_t> build_test_page(std::span<const std::string> lines);

}  // namespace tabro::print
