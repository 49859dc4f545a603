/*
 * Provides the UiTest fixture shared by the window tests. It owns fake opener, notifier and dialog
 * services that only record calls, and registers them with FakeApp in its constructor together
 * with a one-worker run time and an AppState. Members are initialised in declaration order, so the
 * temp folder exists before the settings file path is made and the settings file before the state
 * that uses it. Tests then act on the app and read the fakes' fields.
 */
#pragma once
// An application in memory with the services the windows use: the opener, notifications and
// dialogs record what they were asked; the state, a settings file in a temp folder and a real
// run time are registered as the program registers them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings_file.hpp"
#include "framework/message_dialog.hpp"
#include "framework/notifier.hpp"
#include "framework/opener.hpp"
#include "state/app_state.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace tabro::test {

class FakeOpener : public framework::Opener {
public:
    // Records every address and returns the preset error; leaving error empty makes every open
    // report success.
    std::optional<std::string> open(const std::string& address) override
    {
        opened.push_back(address);
        return error;
    }
    std::vector<std::string> opened;
    std::optional<std::string> error;
};

class FakeNotifier : public framework::Notifier {
public:
    // Runs the hook first, then records the title and body, then calls the outcome synchronously
    // with the preset error, so a test can observe each stage in order.
    void notify(std::string title, std::string body, Outcome outcome) override
    {
        if (on_notify) on_notify();
        shown.emplace_back(std::move(title), std::move(body));
        if (outcome) outcome(error);
    }
    std::vector<std::pair<std::string, std::string>> shown;
    std::optional<std::string> error;
    std::function<void()> on_notify;  // runs inside notify, on the caller's thread
};

class FakeDialogs : public framework::MessageDialogs {
public:
    struct Shown {
        framework::DialogKind kind;
        std::string title;
        std::string message;
    };
    void show(framework::DialogKind kind, std::string title, std::string message) override
    {
        shown.push_back({kind, std::move(title), std::move(message)});
    }
    std::vector<Shown> shown;
};

// A fixed 64-character machine id passed to AppState.
inline const std::string test_machine_id(64, 'a');

class UiTest : public ::testing::Test {
protected:
    UiTest()
    {
        // Each fake is registered under its interface type so that code looking a service up by
        // interface finds the fake.
        app.manage(std::static_pointer_cast<framework::Opener>(opener));
        app.manage(std::static_pointer_cast<framework::Notifier>(notifier));
        app.manage(std::static_pointer_cast<framework::MessageDialogs>(dialogs));
        app.manage(runtime);
        app.manage(state);
    }

    // Returns the fake for a label, or a null pointer when no such window is registered, which the
    // tests use to detect closed or never-built windows.
    std::shared_ptr<FakeWindow> window(const std::string& label) { return app.fake_window(label); }

    LogCapture logs;
    TempFolder folder;
    FakeApp app;
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    // The order pop-up tests depend on this run time having a single worker.
    std::shared_ptr<runtime::Runtime> runtime = std::make_shared<runtime::Runtime>(1, 1);
    std::shared_ptr<config::SettingsFile> settings_file =
        std::make_shared<config::SettingsFile>(folder / "settings.json");
    std::shared_ptr<state::AppState> state =
        std::make_shared<state::AppState>(config::default_settings(), test_machine_id, nullptr, settings_file);
};

}  // namespace tabro::test
