#pragma once
// The per-user base folders of the XDG base-directory rules, as the plugins need them.
// A variable that is unset, empty or not an absolute path counts as unset, as those rules say.

#include <filesystem>
#include <optional>
#include <string>

namespace tabro::framework {

// $XDG_CONFIG_HOME, else ~/.config; nothing when no home folder can be found.
std::optional<std::filesystem::path> config_home();

// $XDG_STATE_HOME, else ~/.local/state; nothing when no home folder can be found.
std::optional<std::filesystem::path> state_home();

// $XDG_RUNTIME_DIR; nothing when unset.
std::optional<std::filesystem::path> runtime_dir();

// The signed-in user's name (from the password database, else the numeric uid), reduced to
// characters that are safe inside a file name.
std::string user_name_for_files();

}  // namespace tabro::framework
