#include "framework/gtk/glib_text.hpp"

#include <glib.h>

#include <memory>

namespace tabro::framework::gtk {

// Passes GLib the string's length, then copies the repaired text into a std::string before the
// unique_ptr frees GLib's buffer with g_free.
std::string valid_utf8_text(const std::string& text)
{
    std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())),
                                                    g_free);
    return valid.get();
}

}  // namespace tabro::framework::gtk
