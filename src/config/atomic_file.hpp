#pragma once
// Replacing a file so that a reader (or the next start after a crash) sees either the old
// content or the new, never a mix: write a temporary file beside it, flush it to disk and
// rename it over the old one. The temporary file has no name while it is written (where the
// file system allows), so a kill then leaves nothing; it is named only for the moment before
// the rename, and what a kill in that moment leaves, the next start removes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tabro::config {

// Writes the bytes to the file; a symbolic link is followed and its target replaced, so the
// link stays. A new file gets the usual permissions, a replaced one keeps its own. On
// failure the old file is untouched, no temporary file is left, and the operating system's
// error text is returned.
std::optional<std::string> write_file_atomically(const std::filesystem::path& file, std::string_view bytes);

// Removes the temporary files that writers of this file left when they were killed mid-write
// (a writer that still runs keeps its own). Errors are ignored: a file left stays harmless.
void remove_stale_temp_files(const std::filesystem::path& file);

// The file the path names after following symbolic links (also dangling ones).
std::optional<std::filesystem::path> resolve_links(const std::filesystem::path& file, std::string& error);

}  // namespace tabro::config
