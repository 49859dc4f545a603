#include "framework/xdg_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "config/paths.hpp"

namespace tabro::framework {
namespace {

// One field of this user's entry in the password database; nothing when there is no entry.
template <typename Field>
std::optional<std::string> password_database_field(Field field)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
    const char* value = field(*found);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> home_from_password_database()
{
    auto home = password_database_field([](const passwd& p) { return p.pw_dir; });
    if (!home || home->empty() || home->front() != '/') return std::nullopt;
    return home;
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

std::string user_name_for_files()
{
    std::string name = password_database_field([](const passwd& p) { return p.pw_name; }).value_or("");
    if (name.empty()) return std::to_string(getuid());
    for (char& c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.';
        if (!safe) c = '_';
    }
    return name;
}

}  // namespace tabro::framework
