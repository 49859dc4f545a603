#pragma once
// The application icon, compiled in from icons/: one PNG per size, smallest first.

#include <span>
#include <string_view>

namespace tabro::framework {

struct AppIcon {
    int size;               // width and height in pixels
    std::string_view png;   // the whole PNG file
};

std::span<const AppIcon> app_icons();

}  // namespace tabro::framework
