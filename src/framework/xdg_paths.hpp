#pragma once
// The per-user base folders of the XDG base-directory rules, as the plugins need them, and
// the user's name for file names. A variable that is unset, empty or not an absolute path
// counts as unset, as those rules say; ~ is $HOME, else the home folder of the password
// database, so the plugins still find their folders when HOME was cleared. The runtime
// folder needs no home: config::runtime_dir.

#include <filesystem>
#include <optional>
#include <string>

namespace tabro::framework {

// $XDG_CONFIG_HOME, else ~/.config; nothing when no home folder can be found.
std::optional<std::filesystem::path> config_home();

// $XDG_STATE_HOME, else ~/.local/state; nothing when no home folder can be found.
std::optional<std::filesystem::path> state_home();

// The signed-in user's name (from the password database, else the numeric uid), reduced to
// characters that are safe inside a file name.
std::string user_name_for_files();

}  // namespace tabro::framework
