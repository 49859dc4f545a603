/*
 * Tests apply_autostart, which passes the current autostart setting to the login item on every
 * call. When the item reports an error it logs one warning and leaves the setting as it is.
 */
#include "config/autostart.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

using tabro::config::apply_autostart;
using tabro::config::Settings;

namespace {

class FakeLoginItem : public tabro::framework::LoginItem {
public:
    // Returned by every set_enabled call; a value means the login item failed.
    std::optional<std::string> error;
    std::vector<bool> asked;
    // Records each requested state, so the test sees that every apply asks again even when nothing
    // changed.
    std::optional<std::string> set_enabled(bool enabled) override
    {
        asked.push_back(enabled);
        return error;
    }
};

}  // namespace

TEST(ApplyAutostart, AsksEveryTimeAndOnlyLogsAFailure)
{
    tabro::runtime::Locked<Settings> settings(Settings{});
    FakeLoginItem item;
    tabro::test::LogCapture log;

    apply_autostart(settings, item);
    apply_autostart(settings, item);
    settings.lock()->autostart = false;
    item.error = "cannot write ~/.config/autostart";
    apply_autostart(settings, item);

    EXPECT_EQ(item.asked, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(settings.lock()->autostart);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("[tabro_desktop_lib][WARN] autostart: cannot write ~/.config/autostart"))
        << lines[0];
}
