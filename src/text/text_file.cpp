/*
 * Reads a file whole as bytes; the text form keeps it only when it is well-formed UTF-8 and
 * something is left after trimming White_Space at both ends.
 */
#include "text/text_file.hpp"

#include <fstream>
#include <iterator>

#include "text/unicode_text.hpp"

namespace tabro::text {

std::optional<std::string> read_whole_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read that fails part-way yields nothing rather than a shortened string.
    if (in.bad()) return std::nullopt;
    return content;
}

std::optional<std::string> read_trimmed_text_file(const std::filesystem::path& file)
{
    const auto content = read_whole_file(file);
    if (!content || !is_valid_utf8(*content)) return std::nullopt;
    const std::string_view trimmed = trim_white_space(*content);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace tabro::text
