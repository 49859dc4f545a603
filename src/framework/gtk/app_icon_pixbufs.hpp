#pragma once
// The compiled-in application icon on GTK: the default icon of every window, and a file copy
// for the tray host, which takes icons by name and folder only.

#include <optional>
#include <string>

namespace tabro::framework::gtk {

// Main thread, after GTK is initialized. Returns false when no size could be decoded.
bool set_default_window_icon();

// Where the tray image was written: the folder and the icon name inside it. Nothing when it
// could not be written (the tray then shows no image).
struct IconFile {
    std::string folder;
    std::string name;
};
std::optional<IconFile> write_tray_icon(const std::string& identifier);

}  // namespace tabro::framework::gtk
