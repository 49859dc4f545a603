#pragma once
// The per-user folders of the program, after the XDG base-directory rules:
// configuration in $XDG_CONFIG_HOME/<identifier>/ (else ~/.config/<identifier>/), logs in
// $XDG_STATE_HOME/<identifier>/logs/ (else ~/.local/state/<identifier>/logs/).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tabro::config {

inline constexpr const char* settings_file_name = "settings.json";

// Reads one environment variable; the program's reads the process environment.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

Environment process_environment();

// The per-user base folders: $XDG_CONFIG_HOME, else $HOME/.config; $XDG_STATE_HOME, else
// $HOME/.local/state; $XDG_RUNTIME_DIR. A variable that is unset, empty or not an absolute
// path counts as unset; nothing when no folder is left.
std::optional<std::filesystem::path> config_home(const Environment& env = process_environment());
std::optional<std::filesystem::path> state_home(const Environment& env = process_environment());
std::optional<std::filesystem::path> runtime_dir(const Environment& env = process_environment());

// The program's own folders below those. Nothing when neither the XDG variable nor HOME names
// an absolute folder.
std::optional<std::filesystem::path> config_folder(const Environment& env = process_environment());
std::optional<std::filesystem::path> settings_path(const Environment& env = process_environment());
std::optional<std::filesystem::path> log_folder(const Environment& env = process_environment());

}  // namespace tabro::config
