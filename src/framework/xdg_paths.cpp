#include "framework/xdg_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "config/paths.hpp"

namespace tabro::framework {
namespace {

std::optional<std::string> home_from_password_database()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
    if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
    return std::string(found->pw_dir);
}

// The process environment, except that a HOME that names no absolute folder is taken from
// the password database: the plugins still find their folders when HOME was cleared.
config::Environment environment_with_home()
{
    return [process = config::process_environment()](std::string_view name) -> std::optional<std::string> {
        auto value = process(name);
        if (name != "HOME") return value;
        if (value && std::filesystem::path(*value).is_absolute()) return value;
        return home_from_password_database();
    };
}

}  // namespace

std::optional<std::filesystem::path> config_home() { return config::config_home(environment_with_home()); }

std::optional<std::filesystem::path> state_home() { return config::state_home(environment_with_home()); }

std::optional<std::filesystem::path> runtime_dir() { return config::runtime_dir(); }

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
