#pragma once
// Tests with real windows: what the display shows, saved as a PNG file, so a run leaves a
// picture to look at. Main thread.

#include <filesystem>
#include <optional>
#include <string>

namespace tabro::framework::gtk {

// The whole screen of the default display. Returns the error text, nothing on success.
std::optional<std::string> save_screen_png(const std::filesystem::path& file);

}  // namespace tabro::framework::gtk
