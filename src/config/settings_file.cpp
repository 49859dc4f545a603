/*
 * Reads the settings once at start and writes them on each save. load_settings turns every failure
 * into the defaults, setting rejected only when the reader refused readable content. SettingsFile
 * then takes the path and that flag, clears leftover temporary files, and on the first save after
 * a rejection copies the refused file to "settings.json.bad" before replacing it atomically. The
 * mutex serializes saves and guards the flag.
 */
#include "config/settings_file.hpp"

#include <cerrno>
#include <system_error>

#include "config/atomic_file.hpp"
#include "config/settings_reader.hpp"
#include "config/settings_writer.hpp"
#include "runtime/log.hpp"
#include "text/text_file.hpp"

namespace tabro::config {

LoadedSettings load_settings(const std::optional<std::filesystem::path>& path)
{
    // Every early return gives the defaults with rejected false, so a missing or unreadable file
    // is treated like no file, not like a refused one.
    if (!path) return {};
    std::error_code ec;
    if (std::filesystem::is_directory(*path, ec)) return {};
    const auto content = text::read_whole_file(*path);
    if (!content) return {};
    auto read = read_settings(std::string_view(*content));
    if (!read.settings) return {default_settings(), true, std::move(read.error)};
    return {*read.settings, false, {}};
}

SettingsFile::SettingsFile(std::optional<std::filesystem::path> path, bool rejected_at_start)
    : path_(std::move(path)), keep_rejected_(rejected_at_start)
{
    if (!path_) return;
    remove_stale_temp_files(*path_);
    // The ".bad" file is written with the same atomic write, so it can leave temporary files of
    // its own.
    remove_stale_temp_files(path_->parent_path() / rejected_settings_file_name);
}

std::optional<std::string> SettingsFile::save(const Settings& settings)
{
    std::lock_guard guard(mutex_);
    if (!path_) return "no config folder";
    std::error_code ec;
    if (path_->has_parent_path()) {
        std::filesystem::create_directories(path_->parent_path(), ec);
        if (ec) return ec.message();
    }
    if (keep_rejected_) {
        if (auto error = keep_rejected_file()) return error;
        // Cleared only after the copy exists; if the copy fails the save stops, and the next save
        // tries the copy again.
        keep_rejected_ = false;
    }
    return write_file_atomically(*path_, write_settings(settings));
}

// Copies (rather than renames) the refused file, so a "settings.json" that is a symbolic
// link stays one. Until the copy exists the save does not go ahead.
std::optional<std::string> SettingsFile::keep_rejected_file()
{
    std::error_code ec;
    if (!std::filesystem::exists(*path_, ec)) return std::nullopt;  // gone meanwhile: nothing to keep
    // errno is cleared so that a failed read which sets no error can be told apart; EIO is
    // reported then.
    errno = 0;
    const auto content = text::read_whole_file(*path_);
    if (!content) return std::system_category().message(errno != 0 ? errno : EIO);
    const auto bad = path_->parent_path() / rejected_settings_file_name;
    // An earlier ".bad" file is replaced as a whole by this copy.
    if (auto error = write_file_atomically(bad, *content)) return error;
    log::get(log::lib)->warn("settings: settings.json could not be read as settings; it is kept as {}",
                             log::outside_text(bad.string()));
    return std::nullopt;
}

}  // namespace tabro::config
