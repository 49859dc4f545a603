#pragma once
// Texts on their way into GTK and D-Bus, which both require UTF-8.

#include <string>

namespace tabro::framework::gtk {

// The text with every byte that is not valid UTF-8 replaced by U+FFFD; valid text unchanged.
std::string valid_utf8_text(const std::string& text);

}  // namespace tabro::framework::gtk
