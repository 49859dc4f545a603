#pragma once
// The login item as an XDG autostart entry: <config home>/autostart/<identifier>.desktop,
// whose Exec line starts the running program with the fixed launch arguments.

#include "framework/login_item.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabro::framework {

// One argument of an Exec key, quoted and escaped by the Desktop Entry rules, ready to be
// written as the key's value. Nothing when the text is not valid UTF-8 or holds a NUL.
std::optional<std::string> exec_argument(std::string_view argument);

// The whole entry file; nothing when the program path or an argument cannot be written.
std::optional<std::string> autostart_entry(std::string_view name, const std::filesystem::path& program,
                                           const std::vector<std::string>& args);

// The absolute path of the running program (from /proc/self/exe); nothing when unreadable.
std::optional<std::filesystem::path> running_program();

class XdgAutostart final : public LoginItem {
public:
    // `entry_file` empty: the configuration folder could not be named, every switch fails.
    XdgAutostart(std::filesystem::path entry_file, std::string name, std::filesystem::path program,
                 std::vector<std::string> args);

    // The entry of the running program for `identifier` under the current XDG configuration
    // folder, named by the product name.
    static XdgAutostart for_running_program(std::string_view identifier, std::string name,
                                            std::vector<std::string> args);

    std::optional<std::string> set_enabled(bool enabled) override;

    const std::filesystem::path& entry_file() const { return entry_file_; }

private:
    std::optional<std::string> write_entry();
    std::optional<std::string> remove_entry();

    std::filesystem::path entry_file_;
    std::string name_;
    std::filesystem::path program_;
    std::vector<std::string> args_;
};

}  // namespace tabro::framework
