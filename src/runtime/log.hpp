#pragma once
// The one logging facade. A target is the module path that logs; every target shares the
// outputs that the log plugin installs. Before that nothing is written anywhere.

#include <spdlog/logger.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace tabro::log {

inline constexpr std::string_view lib = "tabro_desktop_lib";
inline constexpr std::string_view machine = "tabro_desktop_lib::machine";
inline constexpr std::string_view bridge = "tabro_desktop_lib::bridge";
inline constexpr std::string_view escpos = "tabro_desktop_lib::escpos";
inline constexpr std::string_view mqtt = "tabro_desktop_lib::mqtt";
inline constexpr std::string_view print = "tabro_desktop_lib::print";
inline constexpr std::string_view ui = "tabro_desktop_lib::ui";
inline constexpr std::string_view telemetry = "tabro_desktop_lib::telemetry";

// The logger of one target; cheap after the first call. Level filter Info: debug lines are
// not even formatted.
std::shared_ptr<spdlog::logger> get(std::string_view target);

struct Outputs {
    bool to_stdout = true;
    std::filesystem::path folder;  // empty: no file output
    std::string file_name = "Tabro.log";
    std::size_t max_file_size = 2'000'000;
    std::size_t kept_files = 5;
};

// Installs the outputs (creating the folder); a file that cannot be opened leaves stdout only.
void install(const Outputs& outputs);

// Removes every output again (tests).
void uninstall();

void flush();

}  // namespace tabro::log
