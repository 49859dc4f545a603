/*
 * Reads the default display's root window into a pixbuf and writes it out as a PNG file, turning
 * each failing step into an error text.
 */
#include "framework/gtk/screen_capture.hpp"

#include <gtk/gtk.h>

namespace tabro::framework::gtk {

std::optional<std::string> save_screen_png(const std::filesystem::path& file)
{
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return std::string("no display");
    GdkPixbuf* pixels =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!pixels) return std::string("the screen could not be read");
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixels, file.c_str(), "png", &error, nullptr);
    g_object_unref(pixels);
    if (saved) return std::nullopt;
    // A failed save that left no GError still gets a text of its own.
    std::string text = error ? error->message : "the picture could not be written";
    if (error) g_error_free(error);
    return text;
}

}  // namespace tabro::framework::gtk
