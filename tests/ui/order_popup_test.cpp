/*
 * Tests how open_order_popup builds order pop-ups, how pop-up labels are numbered, how popup_size
 * clamps sizes, and which addresses the pop-up's handlers let through. Each test drives the
 * fixture's in-memory application, then reads back the recorded window options, the created
 * labels, the log lines and the addresses handed to the opener. The handler tests call the stored
 * on_navigation and on_new_window callbacks directly, as the web engine would. The closing tests
 * depend on the fixture's run time having a single worker, which shows that the pop-up closes in a
 * task of its own rather than inside its handler.
 */
#include "ui/order_popup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <future>
#include <thread>

#include "bridge/bridge_script.hpp"
#include "ui/main_window.hpp"
#include "support/engine_filters.hpp"
#include "ui_fixture.hpp"

namespace tabro::ui {
namespace {

using framework::NavigationDecision;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class OrderPopup : public test::UiTest {
protected:
    // Polls every millisecond until no window with this label is registered, and gives up with
    // false after ten seconds; this is needed because a pop-up closes from a run-time task, so the
    // test thread cannot know the moment it happens.
    bool wait_closed(const std::string& label)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (window(label)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

TEST_F(OrderPopup, OpensHttpsAddressesWithTheirSettings)
{
    // The mixed-case scheme and host come back lower-cased in the stored address while the path
    // keeps its case, as the first check below expects.
    open_order_popup(app, "Order #12", "HTTPS://Orders.TabroPos.Example/o/12", 450, 450, true);
    auto popup = window("popup-1");
    ASSERT_TRUE(popup);
    const auto& o = popup->options;
    EXPECT_EQ(o.url, "https://orders.tabropos.example/o/12");
    EXPECT_EQ(o.title, "Order #12");
    EXPECT_EQ(o.inner_size.width, 450);
    EXPECT_EQ(o.inner_size.height, 450);
    // Pop-ups get no minimum size, unlike the settings window.
    EXPECT_FALSE(o.min_inner_size);
    EXPECT_TRUE(o.visible);
    EXPECT_TRUE(o.always_on_top);
    // The pop-up gets the bridge script rendered for this version string; the settings window gets
    // none.
    EXPECT_EQ(o.init_script, bridge::render_bridge_script("3.1.1"));
    EXPECT_TRUE(o.on_navigation && o.on_new_window);

    // An empty title is kept as given and the on-top flag is passed through; this pop-up is
    // labelled popup-2 because the first call took number 1.
    open_order_popup(app, "", "https://orders.tabropos.example/o/13", 800, 600, false);
    EXPECT_FALSE(window("popup-2")->options.always_on_top);
    EXPECT_EQ(window("popup-2")->options.title, "");
}

TEST_F(OrderPopup, NumbersAreUsedByBuildsNotByRefusedAddresses)
{
    // Of the seven calls, only a, f and g take a number: a gets 1, f reserves 2 but its build
    // fails, and g gets 3, so no popup-2 exists.
    open_order_popup(app, "a", "https://o.example/1", 450, 450, true);
    open_order_popup(app, "b", "http://o.example/2", 450, 450, true);
    open_order_popup(app, "c", "not an address", 450, 450, true);
    open_order_popup(app, "d", "", 450, 450, true);
    open_order_popup(app, "e", "file:///etc/passwd", 450, 450, true);
    // Makes the next create_window call fail once, so pop-up "f" is numbered but never registered.
    app.fail_next_create = true;
    open_order_popup(app, "f", "https://o.example/3", 450, 450, true);
    open_order_popup(app, "g", "https://o.example/4", 450, 450, true);

    EXPECT_THAT(app.created, ElementsAre("popup-1", "popup-3"));
    // The counter starts at 1 and was advanced by three builds, a, f and g, so it reads 4.
    EXPECT_EQ(state->next_popup_id.load(), 4u);
    // Only two of the four refused addresses log this line; the unparsable and empty ones do not
    // end with it.
    EXPECT_THAT(logs.lines_ending("popup: ignored non-https url"), SizeIs(2));  // http and file
    auto failed = logs.lines_ending("popup: window could not be built");
    ASSERT_THAT(failed, SizeIs(1));
    // A failed pop-up build is logged at WARN, while a failed settings window build is logged at
    // ERROR.
    EXPECT_THAT(failed[0], ::testing::HasSubstr("[tabro_desktop_lib::ui][WARN]"));
}

TEST_F(OrderPopup, CallsAtTheSameMomentGetDifferentNumbers)
{
    // Eight threads open pop-ups at once; eight distinct labels and a counter of 9 (1 + 8) show
    // that each call reserved its own number from the atomic next_popup_id.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([this] { open_order_popup(app, "x", "https://o.example/", 450, 450, true); });
    for (auto& t : threads) t.join();
    EXPECT_THAT(app.window_labels(), SizeIs(8));
    EXPECT_EQ(state->next_popup_id.load(), 9u);
}

TEST_F(OrderPopup, SizesAreClamped)
{
    // Width is clamped to 240..1600 and height to 200..1200. For example, 239.5 rises to 240 and
    // 1200.5 falls to 1200, so values are clamped, not rounded. NaN falls to the minimum, +inf
    // width gives 1600 and -inf height gives 200.
    const struct {
        double w, h, want_w, want_h;
    } cases[] = {
        {100, 100, 240, 200},   {5000, 5000, 1600, 1200}, {450, 450, 450, 450},  {800, 600, 800, 600},
        {240, 200, 240, 200},   {1600, 1200, 1600, 1200}, {-5, 0, 240, 200},     {239.5, 1200.5, 240, 1200},
        {std::nan(""), std::nan(""), 240, 200},
        {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1600, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        auto size = popup_size(c.w, c.h);
        EXPECT_EQ(size.width, c.want_w);
        EXPECT_EQ(size.height, c.want_h);
    }
    // The clamp also applies on the open path: a request for 100 x 5000 is built as 240 x 1200.
    open_order_popup(app, "t", "https://o.example/", 100, 5000, false);
    EXPECT_EQ(window("popup-1")->options.inner_size.width, 240);
    EXPECT_EQ(window("popup-1")->options.inner_size.height, 1200);
}

TEST_F(OrderPopup, NavigationPolicy)
{
    // The pop-up keeps navigations to its own host (host compared case-insensitively, a subdomain
    // is a different host) and to about, data and blob addresses. Other web and mailto addresses
    // are refused and handed to the opener. File, javascript and unparsable addresses are refused
    // and opened nowhere.
    const std::string home = "orders.partner.example";
    const struct {
        const char* url;
        bool allowed;
        const char* opened;
    } cases[] = {
        {"https://orders.partner.example/next", true, nullptr},
        {"http://orders.partner.example/plain", true, nullptr},  // scheme and port are not compared
        {"https://orders.partner.example:8443/other", true, nullptr},
        {"https://ORDERS.partner.example/", true, nullptr},
        {"about:blank", true, nullptr},
        {"data:text/html,x", true, nullptr},
        {"blob:https://orders.partner.example/1d2c", true, nullptr},
        {"https://sub.orders.partner.example/", false, "https://sub.orders.partner.example/"},
        {"https://other.example/x", false, "https://other.example/x"},
        {"http://app.tabropos.example/", false, "http://app.tabropos.example/"},
        {"mailto:kitchen@partner.example", false, "mailto:kitchen@partner.example"},
        {"file:///etc/passwd", false, nullptr},
        {"javascript:alert(1)", false, nullptr},
        {"not an address", false, nullptr},
    };
    open_order_popup(app, "t", "https://" + home + "/order/1", 400, 400, false);
    ASSERT_TRUE(window("popup-1"));
    const auto allowed_top_level = window("popup-1")->options.allowed_top_level;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Cleared for each case so the expectation sees only what this one address sent to the
        // opener.
        opener->opened.clear();
        // engine_lets_through applies the window's allowed_top_level filter the way the engine
        // would; it must agree with popup_navigation_policy on every case.
        EXPECT_EQ(test::engine_lets_through(allowed_top_level, c.url), c.allowed);
        EXPECT_EQ(popup_navigation_policy(app, home, "popup-1", c.url),
                  c.allowed ? NavigationDecision::allow : NavigationDecision::refuse);
        if (c.opened)
            EXPECT_THAT(opener->opened, ElementsAre(c.opened));
        else
            EXPECT_THAT(opener->opened, IsEmpty());
    }
    // A pop-up opened on an address without a host matches no host by rule 1.
    EXPECT_EQ(popup_navigation_policy(app, "", "popup-1", "https://other.example/"), NavigationDecision::refuse);
}

TEST_F(OrderPopup, PosAddressLoadsInMainAndThePopupClosesThroughATask)
{
    std::vector<std::string> args{"--hidden"};
    // The main window must exist so that an address on the app host has a window to load into.
    ASSERT_FALSE(build_main_window(app, args));
    open_order_popup(app, "Order", "https://orders.partner.example/o/1", 450, 450, true);
    auto popup = window("popup-1");
    ASSERT_TRUE(popup);

    // Keep the run time's only worker busy: the close can only happen as a task of its own.
    std::promise<void> release;
    // A shared future can be copied into the posted lambda; the lambda blocks the worker until
    // release is set, which leaves any close task queued behind it.
    auto busy = release.get_future().share();
    boost::asio::post(runtime->executor(), [busy] { busy.wait(); });

    // An address on the app host is refused in the pop-up and loaded into the main window, which
    // is then unminimized, shown and focused in that order; nothing goes to the opener.
    EXPECT_EQ(popup->options.on_navigation("https://app.tabropos.example/orders/1"), NavigationDecision::refuse);
    EXPECT_FALSE(popup->closed);  // not from inside its own handler
    EXPECT_THAT(window("main")->calls,
                ElementsAre("navigate https://app.tabropos.example/orders/1", "unminimize", "show", "focus"));
    EXPECT_THAT(opener->opened, IsEmpty());

    // Freeing the worker lets the queued close task run; wait_closed then sees popup-1
    // unregistered, while the main window stays open.
    release.set_value();
    EXPECT_TRUE(wait_closed("popup-1"));
    EXPECT_FALSE(window("main")->closed);
}

TEST_F(OrderPopup, PosAddressClosesThePopupEvenWithoutAMainWindow)
{
    open_order_popup(app, "Order", "https://orders.partner.example/o/1", 450, 450, true);
    auto popup = window("popup-1");
    ASSERT_TRUE(popup);
    // With no main window to load into, the app-host address is still refused and the pop-up still
    // closes.
    EXPECT_EQ(popup->options.on_navigation("https://tabropos.example/"), NavigationDecision::refuse);
    EXPECT_TRUE(wait_closed("popup-1"));
}

TEST_F(OrderPopup, NewWindowRequestsGoOutsideAndCreateNoWindow)
{
    open_order_popup(app, "Order", "https://orders.partner.example/o/1", 450, 450, true);
    auto popup = window("popup-1");
    // New-window requests never build a window: the web address goes to the opener and the
    // javascript one is dropped, so created still holds only popup-1.
    popup->options.on_new_window("https://app.tabropos.example/");
    popup->options.on_new_window("javascript:alert(1)");
    EXPECT_THAT(opener->opened, ElementsAre("https://app.tabropos.example/"));
    EXPECT_THAT(app.created, ElementsAre("popup-1"));
}

}  // namespace
}  // namespace tabro::ui
