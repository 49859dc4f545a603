#include "framework/xdg_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tabro::framework {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path p(value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

std::optional<std::filesystem::path> home()
{
    if (auto h = absolute_env("HOME")) return h;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
    if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> env_or_home(const char* name, const char* below_home)
{
    if (auto p = absolute_env(name)) return p;
    if (auto h = home()) return *h / below_home;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> config_home() { return env_or_home("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> state_home() { return env_or_home("XDG_STATE_HOME", ".local/state"); }

std::optional<std::filesystem::path> runtime_dir() { return absolute_env("XDG_RUNTIME_DIR"); }

std::string user_name_for_files()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    std::string name;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_name)
        name = found->pw_name;
    if (name.empty()) return std::to_string(getuid());
    for (char& c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.';
        if (!safe) c = '_';
    }
    return name;
}

}  // namespace tabro::framework
