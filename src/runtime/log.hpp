#pragma once
// The one logging facade. A target is the module path that logs; every target shares the
// outputs that the log plugin installs. Before that nothing is written anywhere.

#include <spdlog/logger.h>

#include <filesystem>
#include <memory>
#include <string>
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

// Texts from outside the program (the page, the order server, a printer, the system, the
// environment) can be megabytes long. Every log call passes each such text through
// `outside_text`, so one line stays a line:
//
//     log::get(log::print)->warn("print {} failed: {}", log::outside_text(id), log::outside_text(error));
//
// A text of at most `max_outside_text` bytes comes back whole; a longer one is cut at a
// character boundary and ends in "... (<its whole length> bytes)".
inline constexpr std::size_t max_outside_text = 512;
std::string outside_text(std::string_view text);

// The last guard for a call that forgot `outside_text`: the message of one line is cut the
// same way at this many bytes before it reaches any output.
inline constexpr std::size_t max_message = 8192;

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
