// Menu descriptions and the one list of menu-event handlers.

#include <gtest/gtest.h>

#include "framework/menu.hpp"
#include "support/fake_app.hpp"

namespace tabro::framework {
namespace {

// Each case pairs a menu with the exact error text check_menu must return, or nullopt when the
// menu can be built.
TEST(MenuDescription, RejectsWhatCannotBeBuilt)
{
    using Item = MenuItem;
    struct Case {
        const char* name;
        Menu menu;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"good", Menu{{Submenu{"File", {Item::text_item("quit", "Quit"), Item::separator(), Item::edit_item(EditCommand::copy)}}}},
         std::nullopt},
        {"empty menu", Menu{}, "a menu needs at least one submenu"},
        {"untitled submenu", Menu{{Submenu{"", {}}}}, "a submenu has no title"},
        {"item without id", Menu{{Submenu{"File", {Item::text_item("", "Quit")}}}}, "a menu item \"Quit\" has no id"},
        {"item without text", Menu{{Submenu{"File", {Item::text_item("quit", "")}}}},
         "the menu item \"quit\" has no text"},
    };
    // Streaming the case name into the failure message identifies which case failed.
    for (const auto& c : cases) EXPECT_EQ(check_menu(c.menu), c.error) << c.name;
}

TEST(MenuEventHandlers, EachHandlerGetsEachEventOnceInRegistrationOrder)
{
    test::FakeApp app;
    MenuEventHandlers handlers;
    std::vector<std::string> seen;
    // Dispatching with no handler registered must not fail.
    handlers.dispatch(app, "before");  // no handler yet: nothing happens
    handlers.add([&](App&, const std::string& id) {
        seen.push_back("a:" + id);
        // One registered while an event is handled sees only later events.
        if (id == "one") handlers.add([&](App&, const std::string& later) { seen.push_back("c:" + later); });
    });
    handlers.add([&](App&, const std::string& id) { seen.push_back("b:" + id); });
    // A null handler is dropped, so dispatching never calls an empty function.
    handlers.add(nullptr);  // ignored
    handlers.dispatch(app, "one");
    handlers.dispatch(app, "two");
    // "one" reaches a, then b; c is added while a handles "one", so it misses that event. "two"
    // then reaches a, b and c in registration order. a adds c only for "one", so there is just one
    // c.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:one", "b:one", "a:two", "b:two", "c:two"}));
}

}  // namespace
}  // namespace tabro::framework
