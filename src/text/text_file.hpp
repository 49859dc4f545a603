#pragma once
// Reading small files whole (settings, identifiers).

#include <filesystem>
#include <optional>
#include <string>

namespace tabro::text {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// The file's text trimmed of white space at both ends; nothing when it cannot be read, is
// not UTF-8 or holds only white space.
std::optional<std::string> read_trimmed_text_file(const std::filesystem::path& file);

}  // namespace tabro::text
