#pragma once
// Menus in memory: records the installed menu, the handlers and the trays, and raises menu
// events the way the framework does (each handler once, in registration order).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/menu.hpp"

namespace tabro::test {

class FakeTextItem : public framework::TextItem {
public:
    explicit FakeTextItem(std::string text) : text(std::move(text)) {}
    void set_text(std::string value) override { text = std::move(value); }
    std::string text;
};

class FakeTray : public framework::Tray {
public:
    explicit FakeTray(framework::TrayOptions options) : options(std::move(options))
    {
        for (const auto& item : this->options.items)
            if (item.kind == framework::MenuItem::Kind::text) items[item.id] = std::make_shared<FakeTextItem>(item.text);
    }
    std::shared_ptr<framework::TextItem> text_item(std::string_view id) override
    {
        auto it = items.find(std::string(id));
        return it == items.end() ? nullptr : it->second;
    }
    framework::TrayOptions options;
    std::map<std::string, std::shared_ptr<FakeTextItem>> items;
};

class FakeMenus : public framework::Menus {
public:
    std::optional<std::string> set_app_menu(framework::Menu menu) override
    {
        if (fail_set_menu) return std::string("menu refused");
        if (auto error = framework::check_menu(menu)) return error;
        installed.push_back(std::move(menu));
        return std::nullopt;
    }
    void on_menu_event(framework::MenuEventHandler handler) override
    {
        ++registrations;
        handlers.add(std::move(handler));
    }
    framework::TrayResult create_tray(framework::TrayOptions options) override
    {
        if (fail_tray) return std::string("tray refused");
        if (auto error = framework::check_items(options.items)) return *error;
        auto tray = std::make_shared<FakeTray>(std::move(options));
        trays.push_back(tray);
        return std::shared_ptr<framework::Tray>(tray);
    }
    // A click on an item with this id (enabled items only, as a real menu).
    void click(framework::App& app, const std::string& id) { handlers.dispatch(app, id); }

    bool fail_set_menu = false;
    bool fail_tray = false;
    std::vector<framework::Menu> installed;
    std::vector<std::shared_ptr<FakeTray>> trays;
    int registrations = 0;
    framework::MenuEventHandlers handlers;
};

}  // namespace tabro::test
