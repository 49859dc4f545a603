// The settings window with the real GTK backend under Xvfb: requests from several threads give
// one window, a later request neither duplicates nor reloads it, and its page renders (the run
// leaves a screenshot, settings_window.png, in the build folder).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "framework/app_acl.hpp"
#include "framework/app_builder.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/gtk/screen_capture.hpp"
#include "ui/settings_window.hpp"
#include "x11/x_windows.hpp"

namespace tabro::ui {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Seen {
    std::mutex mutex;
    std::vector<std::pair<std::string, json>> calls;  // command, args

    int count(const std::string& command)
    {
        std::lock_guard g(mutex);
        int n = 0;
        for (const auto& [c, a] : calls) n += c == command;
        return n;
    }
    std::optional<json> last_args(const std::string& command)
    {
        std::lock_guard g(mutex);
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->first == command) return it->second;
        return std::nullopt;
    }
};

// What the settings page would get from the program: enough for it to fill every field.
json settings_answer()
{
    return {{"settings",
             {{"pos", "beta"},
              {"customUrl", ""},
              {"keepInTray", true},
              {"autostart", true},
              {"orderPopups", true},
              {"zoom", 1.0},
              {"trayHintShown", false}}},
            {"version", "3.1.1"},
            {"connected", true},
            {"topics", json::array({"shop/1/orders"})},
            {"machineId", std::string(64, 'a')},
            {"logDir", "/home/shop/.local/state/com.tabro.desktop/logs"}};
}

TEST(SettingsWindowE2e, OneWindowFromManyRequestsAndItsPageRenders)
{
    auto seen = std::make_shared<Seen>();
    framework::Context context{framework::AppInfo{"Tabro", "3.1.1", "com.tabro.desktop.test"},
                               framework::app_acl()};
    auto built = framework::AppBuilder(framework::gtk::backend())
                     .invoke_handler([seen](framework::Invocation call) {
                         {
                             std::lock_guard g(seen->mutex);
                             seen->calls.emplace_back(call.command(), call.args());
                         }
                         if (call.command() == "tb_settings_get") {
                             call.resolve(settings_answer());
                             return true;
                         }
                         if (call.command() == "tb_list_printers") {
                             call.resolve(json::array({{{"name", "Kitchen"}, {"isDefault", true}}}));
                             return true;
                         }
                         if (call.command() == "tb_test_print") {
                             call.resolve("ok");
                             return true;
                         }
                         return false;
                     })
                     .build(std::move(context));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<framework::Application>>(built))
        << std::get<std::string>(built);
    auto app = std::move(std::get<std::unique_ptr<framework::Application>>(built));
    const auto pump = [](const std::function<bool()>& done) { return framework::gtk::pump_until(done, 20s); };

    // Requests from task threads, as the menu, the tray and the command make them.
    std::atomic<int> finished{0};
    std::vector<std::thread> requests;
    for (int i = 0; i < 3; ++i)
        requests.emplace_back([&] {
            open_settings_window(*app);
            ++finished;
        });
    ASSERT_TRUE(pump([&] { return finished == 3; }));
    for (auto& t : requests) t.join();
    EXPECT_EQ(app->window_labels(), std::vector<std::string>{"settings"});

    // The page loaded and asked for the settings; let it paint.
    ASSERT_TRUE(pump([&] { return seen->count("tb_settings_get") > 0; }));
    framework::gtk::pump_until([] { return false; }, 1500ms);
    EXPECT_EQ(test::x_windows_of(getpid(), "Tabro settings").size(), 1u);

    const auto picture = std::filesystem::path(TABRO_BINARY_DIR) / "settings_window.png";
    std::filesystem::remove(picture);
    EXPECT_EQ(framework::gtk::save_screen_png(picture), std::nullopt);
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);

    // A later request only brings the window forward: same page, not reloaded.
    auto settings = app->get_window("settings");
    ASSERT_TRUE(settings);
    settings->eval("window.__kept = true");
    std::thread again([&] {
        open_settings_window(*app);
        ++finished;
    });
    ASSERT_TRUE(pump([&] { return finished == 4; }));
    again.join();
    settings->eval("window.__TABRO_INVOKE__('tb_test_print', {kind: window.__kept ? 'kept' : 'reloaded', target: ''})");
    ASSERT_TRUE(pump([&] { return seen->last_args("tb_test_print").has_value(); }));
    EXPECT_EQ(seen->last_args("tb_test_print")->value("kind", ""), "kept");
    EXPECT_EQ(app->window_labels(), std::vector<std::string>{"settings"});
    EXPECT_EQ(test::x_windows_of(getpid(), "Tabro settings").size(), 1u);

    settings->close();
    EXPECT_TRUE(pump([&] { return app->window_labels().empty(); }));
}

}  // namespace
}  // namespace tabro::ui
