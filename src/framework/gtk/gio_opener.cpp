#include "framework/gtk/gio_opener.hpp"

#include <gio/gio.h>

namespace tabro::framework::gtk {

std::optional<std::string> GioOpener::open(const std::string& address)
{
    // No GTK involved and GIO's launch is thread-safe, so it runs on the caller's thread and
    // never holds up the event loop.
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return std::nullopt;
    std::string text = error != nullptr && error->message != nullptr ? error->message : "cannot open " + address;
    if (error != nullptr) g_error_free(error);
    return text;
}

}  // namespace tabro::framework::gtk
