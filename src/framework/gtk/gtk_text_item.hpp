#pragma once
// A menu item's label behind the framework's TextItem handle.

#include <gtk/gtk.h>

#include "framework/gtk/glib_main_thread.hpp"
#include "framework/text_item.hpp"

namespace tabro::framework::gtk {

class GtkTextItem final : public TextItem {
public:
    GtkTextItem(GtkMenuItem* item, GlibMainThread& main);
    ~GtkTextItem() override;
    GtkTextItem(const GtkTextItem&) = delete;
    GtkTextItem& operator=(const GtkTextItem&) = delete;

    // On the main thread the label changes at once; from another thread it is queued there.
    void set_text(std::string text) override;

private:
    GtkMenuItem* item_;
    GlibMainThread& main_;
};

}  // namespace tabro::framework::gtk
