#pragma once
// "settings.json": read once at start, written after every change.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "config/settings.hpp"

namespace tabro::config {

inline constexpr const char* rejected_settings_file_name = "settings.json.bad";

struct LoadedSettings {
    Settings settings;       // the file's record, or the defaults
    bool rejected = false;   // the file was there and readable but the reader refused it
    std::string error;       // the reader's reason, when rejected
};

// The start-up read: defaults when there is no path, no file, an unreadable file or a
// rejected record. Writes nothing and logs nothing.
LoadedSettings load_settings(const std::optional<std::filesystem::path>& path);

class SettingsFile {
public:
    // `rejected_at_start`: the file found at start was refused by the reader (see
    // LoadedSettings); the first save keeps it as "settings.json.bad" before replacing it,
    // so the user's hand-edited file is not lost without a trace. Temporary files that an
    // earlier run killed mid-save left beside the two files are removed.
    explicit SettingsFile(std::optional<std::filesystem::path> path, bool rejected_at_start = false);
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // Writes the record, replacing the file as one step: after a failure the old file is
    // still whole. Error texts: "no config folder", or the operating system's.
    std::optional<std::string> save(const Settings& settings);

    const std::optional<std::filesystem::path>& path() const { return path_; }

private:
    std::optional<std::string> keep_rejected_file();

    const std::optional<std::filesystem::path> path_;
    std::mutex mutex_;  // callers save under the settings lock already; this keeps the flag safe alone
    bool keep_rejected_;
};

// The save operation of the settings writers (the caller holds the settings lock).
inline std::optional<std::string> save_settings(SettingsFile& file, const Settings& settings)
{
    return file.save(settings);
}

}  // namespace tabro::config
