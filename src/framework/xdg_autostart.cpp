/*
 * Builds an XDG autostart desktop entry that starts the running program at sign-in, and writes or
 * removes it on request. exec_argument quotes one argument by the Exec rules and then applies the
 * key-file value escapes. autostart_entry joins the program and its arguments into the whole file
 * text. XdgAutostart keeps the entry path, name, program and arguments it was given, and
 * set_enabled either writes the file or removes it, reporting failure as returned error text.
 */
#include "framework/xdg_autostart.hpp"

#include "framework/xdg_paths.hpp"
#include "text/unicode_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tabro::framework {
namespace {

// Characters that oblige an Exec argument to be quoted.
bool reserved(char c)
{
    // std::strchr also matches the terminating NUL of its string, so '\0' has to be excluded by
    // hand.
    return std::strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr && c != '\0';
}

// The string-value escapes of the key file, applied over the Exec quoting.
void append_value_char(std::string& out, char c)
{
    // Only these four bytes are escaped; every other byte, non-ASCII UTF-8 included, passes
    // through unchanged.
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    default: out += c; break;
    }
}

std::string error_text(std::string_view what, const std::filesystem::path& path, int error)
{
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::optional<std::string> exec_argument(std::string_view argument)
{
    if (!text::is_valid_utf8(argument)) return std::nullopt;
    // An empty argument is still quoted, so it stays a separate, empty argument and is written as
    // "".
    bool quote = argument.empty();
    for (char c : argument) {
        // A control character other than tab and line feed has no escape in a key file.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7f) return std::nullopt;
        quote = quote || reserved(c);
    }
    std::string exec;  // the argument as the Exec rules want it
    if (quote) exec += '"';
    for (char c : argument) {
        if (c == '%') {
            exec += "%%";  // a lone % would start a field code
        } else {
            // Inside quotes these four characters take a backslash. For example, a$b becomes
            // "a\$b" here, and the value escapes then double the backslash, giving "a\\$b".
            if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
            exec += c;
        }
    }
    if (quote) exec += '"';
    std::string value;
    // The value escapes run after the Exec quoting, so backslashes added by the quoting are
    // doubled too, and a tab or line feed inside the quotes is written as \t or \n.
    for (char c : exec) append_value_char(value, c);
    return value;
}

std::optional<std::string> autostart_entry(std::string_view name, const std::filesystem::path& program,
                                           const std::vector<std::string>& args)
{
    auto command = exec_argument(program.native());
    if (!command || !program.is_absolute()) return std::nullopt;
    for (const auto& a : args) {
        auto quoted = exec_argument(a);
        if (!quoted) return std::nullopt;
        *command += ' ' + *quoted;
    }
    std::string shown_name;
    for (char c : name) append_value_char(shown_name, c);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + shown_name + "\n"
           "Exec=" + *command + "\n"
           "Terminal=false\n";
}

std::optional<std::filesystem::path> running_program()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !path.is_absolute()) return std::nullopt;
    // An updated program replaced the file we run from: the next sign-in starts the new one.
    constexpr std::string_view deleted = " (deleted)";
    std::string text = path.native();
    // The length test keeps a path that is nothing but the suffix from being cut down to an empty
    // one.
    if (text.size() > deleted.size() && text.ends_with(deleted)) text.resize(text.size() - deleted.size());
    return std::filesystem::path(text);
}

XdgAutostart::XdgAutostart(std::filesystem::path entry_file, std::string name, std::filesystem::path program,
                           std::vector<std::string> args)
    : entry_file_(std::move(entry_file)), name_(std::move(name)), program_(std::move(program)), args_(std::move(args))
{
}

XdgAutostart XdgAutostart::for_running_program(std::string_view identifier, std::string name,
                                               std::vector<std::string> args)
{
    std::filesystem::path file;
    // Without a configuration home, the entry path stays empty, and set_enabled then answers "no
    // config folder".
    if (auto config = config_home()) file = *config / "autostart" / (std::string(identifier) + ".desktop");
    // If the program path cannot be read, it becomes empty here. Enabling then fails, but
    // disabling still removes the entry.
    return XdgAutostart(std::move(file), std::move(name), running_program().value_or(std::filesystem::path()),
                        std::move(args));
}

std::optional<std::string> XdgAutostart::set_enabled(bool enabled)
{
    if (entry_file_.empty()) return "no config folder";
    return enabled ? write_entry() : remove_entry();
}

std::optional<std::string> XdgAutostart::write_entry()
{
    if (program_.empty()) return "cannot find the running program";
    auto text = autostart_entry(name_, program_, args_);
    if (!text) return "cannot write a start command for " + program_.string();

    const auto folder = entry_file_.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();

    // Written beside the entry and renamed over it, so a session starting meanwhile never
    // reads half a file.
    const auto temp = folder / ("." + entry_file_.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    // O_NOFOLLOW refuses to write through a symbolic link at the temporary name. The temporary
    // file sits in the entry's own folder, so the rename replaces the entry in one step.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return error_text("cannot write", entry_file_, errno);
    std::string_view rest = *text;
    int error = 0;
    while (!rest.empty() && error == 0) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is reported as EIO so the loop cannot spin forever, while EINTR
        // retries the same write.
        if (n <= 0) error = n < 0 ? errno : EIO;
        else rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The fsync comes before the rename, so the entry's name never points at contents that are not
    // yet on disk.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // The descriptor is closed on every path, but its error counts only when nothing failed before
    // it.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), entry_file_.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return error_text("cannot write", entry_file_, error);
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostart::remove_entry()
{
    // A missing entry counts as already disabled and returns no error.
    if (::unlink(entry_file_.c_str()) != 0 && errno != ENOENT) return error_text("cannot remove", entry_file_, errno);
    return std::nullopt;
}

}  // namespace tabro::framework
