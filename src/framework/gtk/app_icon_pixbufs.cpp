/*
 * Decodes the compiled-in PNG icons with a GdkPixbufLoader. All sizes that decode become GTK's
 * default window icon list. The 64-pixel icon is also written as a file under the user's runtime
 * folder for the tray, which gets the folder and icon name back.
 */
#include "framework/gtk/app_icon_pixbufs.hpp"

#include <gtk/gtk.h>

#include "framework/app_icons.hpp"

namespace tabro::framework::gtk {

namespace {

// Tray hosts draw at about 16 to 24 pixels and scale down well from 64.
constexpr int tray_icon_size = 64;
constexpr const char* tray_icon_name = "tabro-tray";

GdkPixbuf* decode(std::string_view png)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    // Close runs even after a failed write so the loader is finished before it is released; a
    // pixbuf is taken only when both steps succeed.
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The pixbuf belongs to the loader, so an extra reference keeps it alive past
        // g_object_unref(loader).
        if (pixbuf) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

bool set_default_window_icon()
{
    GList* list = nullptr;
    // Icons that fail to decode are skipped; none decoding leaves the default icon unset.
    for (const auto& icon : app_icons())
        if (GdkPixbuf* pixbuf = decode(icon.png)) list = g_list_append(list, pixbuf);
    if (!list) return false;
    gtk_window_set_default_icon_list(list);
    // Releases this function's list and its references once GTK has been handed the list.
    g_list_free_full(list, g_object_unref);
    return true;
}

std::optional<IconFile> write_tray_icon(const std::string& identifier)
{
    std::string_view png;
    for (const auto& icon : app_icons())
        if (icon.size == tray_icon_size) png = icon.png;
    if (png.empty()) return std::nullopt;
    // The user's own runtime folder (else cache folder), in a folder only the user can enter.
    gchar* folder = g_build_filename(g_get_user_runtime_dir(), identifier.c_str(), "icons", nullptr);
    gchar* file = g_strconcat(folder, G_DIR_SEPARATOR_S, tray_icon_name, ".png", nullptr);
    // g_mkdir_with_parents also returns 0 when the folder already exists.
    bool written = g_mkdir_with_parents(folder, 0700) == 0
                   && g_file_set_contents(file, png.data(), static_cast<gssize>(png.size()), nullptr);
    std::optional<IconFile> result;
    if (written) result = IconFile{folder, tray_icon_name};
    g_free(file);
    g_free(folder);
    return result;
}

}  // namespace tabro::framework::gtk
