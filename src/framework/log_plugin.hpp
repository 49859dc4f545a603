#pragma once
// The log plugin: the outputs behind the logging facade (standard output and the rotating
// log file in the application's log folder).

#include <filesystem>
#include <optional>
#include <string_view>

namespace tabro::framework {

// <state home>/<identifier>/logs; nothing when no home folder can be found.
std::optional<std::filesystem::path> log_folder(std::string_view identifier);

// Installs the outputs, creating the log folder. Without a log folder, or when the file
// cannot be opened, standard output alone carries the lines. Returns the log folder when it
// exists.
std::optional<std::filesystem::path> install_log_plugin(std::string_view identifier, std::string_view product_name);

}  // namespace tabro::framework
