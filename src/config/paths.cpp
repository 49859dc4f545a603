/*
 * Derives the per-user folders from an Environment lookup, which tests can replace.
 * absolute_folder accepts only non-empty absolute values, base_folder falls back from the XDG
 * variable to a folder below HOME, and the public functions append the identifier and file or
 * subfolder names, passing on an absent result.
 */
#include "config/paths.hpp"

#include <cstdlib>

#include "config/builtin.hpp"

namespace tabro::config {
namespace {

// The XDG rules ignore a relative value; so do we, rather than writing beside the working
// directory of whoever started the program.
std::optional<std::filesystem::path> absolute_folder(const Environment& env, std::string_view name)
{
    auto value = env(name);
    // An empty value counts as unset, as the XDG rules ask.
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path folder(*value);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> base_folder(const Environment& env, std::string_view variable,
                                                 std::string_view below_home)
{
    if (auto folder = absolute_folder(env, variable)) return folder;
    // With XDG_CONFIG_HOME unset and HOME=/home/a this gives /home/a/.config; settings_path then
    // adds the identifier and "settings.json".
    if (auto home = absolute_folder(env, "HOME")) return *home / below_home;
    return std::nullopt;
}

}  // namespace

Environment process_environment()
{
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a NUL-terminated name, so the view is copied into a string; the variable is
        // read at each call, not once.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

std::optional<std::filesystem::path> config_home(const Environment& env)
{
    return base_folder(env, "XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> state_home(const Environment& env)
{
    return base_folder(env, "XDG_STATE_HOME", ".local/state");
}

std::optional<std::filesystem::path> runtime_dir(const Environment& env)
{
    return absolute_folder(env, "XDG_RUNTIME_DIR");
}

std::optional<std::filesystem::path> config_folder(const Environment& env)
{
    auto base = config_home(env);
    if (!base) return std::nullopt;
    return *base / app_identifier;
}

std::optional<std::filesystem::path> settings_path(const Environment& env)
{
    auto folder = config_folder(env);
    if (!folder) return std::nullopt;
    return *folder / settings_file_name;
}

std::optional<std::filesystem::path> log_folder(const Environment& env)
{
    auto base = state_home(env);
    if (!base) return std::nullopt;
    return *base / app_identifier / "logs";
}

}  // namespace tabro::config
