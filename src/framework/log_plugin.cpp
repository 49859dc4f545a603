/*
 * Sets up the logging outputs: standard output always, plus a log file named after the product
 * inside the log folder under the state home, when that folder can be created.
 */
#include "framework/log_plugin.hpp"

#include "framework/xdg_paths.hpp"
#include "runtime/log.hpp"

#include <string>

namespace tabro::framework {

std::optional<std::filesystem::path> log_folder(std::string_view identifier)
{
    auto state = state_home();
    if (!state) return std::nullopt;
    return *state / std::string(identifier) / "logs";
}

std::optional<std::filesystem::path> install_log_plugin(std::string_view identifier, std::string_view product_name)
{
    log::Outputs outputs;
    outputs.to_stdout = true;
    auto folder = log_folder(identifier);
    if (folder) {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        // A failed creation drops the folder, so the caller gets nothing and only standard output
        // is set up.
        if (ec) folder.reset();
    }
    if (folder) outputs.folder = *folder;
    outputs.file_name = std::string(product_name) + ".log";
    log::install(outputs);
    return folder;
}

}  // namespace tabro::framework
