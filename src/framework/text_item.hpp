#pragma once
// A menu item whose label the program changes after the menu is built (the tray's status line).

#include <string>

namespace tabro::framework {

class TextItem {
public:
    virtual ~TextItem() = default;
    // Any thread: the framework hands the change to the main thread.
    virtual void set_text(std::string text) = 0;
};

}  // namespace tabro::framework
