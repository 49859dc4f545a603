#pragma once
// The bytes of the short test page, with the caller's lines.

#include <cstdint>
#include <string>
#include <vector>

namespace tabro::print {

std::vector<std::uint8_t> build_test_page(const std::vector<std::string>& lines);

}  // namespace tabro::print
