/*
 * Tests build a ShellFixture, which registers an AppState saving into a temp folder and recording
 * fakes on a FakeApp, then makes the command handler from that app. send wraps a label and an
 * optional address in a FakePage and hands an Invocation to the handler. If the handler claims the
 * call, send waits on an Answer until the responder fires or the time limit passes. resolved_with
 * and rejected_with then compare the whole payload with an exact string. The destructor stops the
 * runtime before any member is destroyed.
 */
#pragma once
// An application in memory with everything the shell's commands look up: the state (saving
// into a temp folder), a recording opener and login item, a runtime, and a way to send a
// command and read its answer.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/invocation.hpp"
#include "framework/login_item.hpp"
#include "framework/message_dialog.hpp"
#include "framework/opener.hpp"
#include "state/app_state.hpp"
#include "lib/command_handler.hpp"
#include "platform/print_spooler.hpp"
#include "print/print_services.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_app.hpp"
#include "support/fake_page.hpp"
#include "support/temp_folder.hpp"

namespace tabro::test {

// Keeps every address it is asked to open, in call order, and returns no error text, so tests can
// check exactly what reached the opener.
class RecordingOpener : public framework::Opener {
public:
    std::optional<std::string> open(const std::string& address) override
    {
        opened.push_back(address);
        return std::nullopt;
    }
    std::vector<std::string> opened;
};

// Keeps each requested value in call order; an empty list means the login item was never touched,
// and a single false means one switch to off.
class RecordingLoginItem : public framework::LoginItem {
public:
    std::optional<std::string> set_enabled(bool enabled) override
    {
        switches.push_back(enabled);
        return std::nullopt;
    }
    std::vector<bool> switches;
};

class RecordingDialogs : public framework::MessageDialogs {
public:
    // Only the title is kept; kind and message are dropped.
    void show(framework::DialogKind, std::string title, std::string) override { titles.push_back(std::move(title)); }
    std::vector<std::string> titles;
};

// Two installed printers; nothing prints.
class ListedSpooler : public platform::PrintSpooler {
public:
    // Kitchen is flagged true and Bar false; the printer-list test sees these flags as isDefault,
    // in this order.
    std::vector<platform::InstalledPrinter> installed_printers() override { return {{"Kitchen", true}, {"Bar", false}}; }
    std::optional<platform::SpoolFailure> print_raw(const std::string&, const std::string&,
                                                    std::span<const std::uint8_t>) override
    {
        // Any attempt to print fails at the open-printer step, so no test here can print by
        // accident.
        return platform::SpoolFailure{platform::SpoolStep::open_printer, "not in this test"};
    }
};

// The answer a command gave, waited for (task commands answer from a worker).
class Answer {
public:
    // The lambda captures this, so the Answer has to outlive every call of the responder.
    framework::Responder responder()
    {
        return [this](framework::Reply reply) {
            std::lock_guard g(mutex_);
            // A second reply overwrites the first; wait only ever sees the latest one.
            reply_ = std::move(reply);
            ready_.notify_all();
        };
    }
    std::optional<framework::Reply> wait(std::chrono::seconds limit = std::chrono::seconds(10))
    {
        std::unique_lock g(mutex_);
        // The predicate also covers a reply that arrived before wait was called. On timeout reply_
        // is still empty, and the matchers report that as "no answer".
        ready_.wait_for(g, limit, [this] { return reply_.has_value(); });
        return reply_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<framework::Reply> reply_;
};

// Default page address for send; the page-command tests show the POS-only commands accept it.
inline constexpr const char* trusted_pos = "https://app.tabropos.example/orders";
// Passed to every AppState here; tb_settings_get echoes it back as machineId.
inline constexpr const char* machine = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class ShellFixture : public ::testing::Test {
protected:
    ShellFixture()
    {
        // Settings start at their defaults and are saved to settings.json in the temp folder.
        // Nothing is written until a command saves, which is what settings_saved detects.
        state = std::make_shared<state::AppState>(
            config::Settings{}, machine, nullptr, std::make_shared<config::SettingsFile>(settings_path()));
        app.manage<state::AppState>(state);
        app.manage<framework::Opener>(opener);
        app.manage<framework::LoginItem>(login_item);
        app.manage<framework::MessageDialogs>(dialogs);
        app.manage<runtime::Runtime>(runtime);
        app.manage<print::PrintServices>(std::make_shared<print::PrintServices>(
            print::PrintServices{*state, runtime->executor(), runtime->one_thread(), runtime->blocking_pool(), spooler}));
        // Built after every manage call, from the fully populated app.
        handler = lib::make_invoke_handler(app);
    }
    ~ShellFixture() override { runtime->stop(); }

    std::filesystem::path settings_path() const { return folder / "settings.json"; }
    // Tests delete the file between steps, so its existence marks a save made after the last
    // deletion.
    bool settings_saved() const { return std::filesystem::exists(settings_path()); }

    // The main window, showing `address`.
    std::shared_ptr<FakeWindow> main_window(std::optional<std::string> address = std::string(trusted_pos))
    {
        framework::WindowOptions options;
        options.label = "main";
        options.url = address.value_or("");
        app.create_window(options);
        auto window = app.fake_window("main");
        window->address = std::move(address);
        return window;
    }

    struct Sent {
        bool handled = false;
        std::optional<framework::Reply> reply;
    };

    // Only claimed calls are waited for. An unhandled call leaves reply empty, so tests can tell
    // "not this handler's command" apart from "no answer".
    Sent send_from(std::shared_ptr<framework::Page> page, const std::string& command,
                   nlohmann::json args = nlohmann::json::object())
    {
        auto answer = std::make_shared<Answer>();
        Sent sent;
        sent.handled = handler(framework::Invocation(command, std::move(args), std::move(page), answer->responder()));
        if (sent.handled) sent.reply = answer->wait();
        return sent;
    }

    // By default it sends an empty argument object from the trusted POS address, with label
    // "main".
    Sent send(const std::string& command, nlohmann::json args = nlohmann::json::object(),
              std::optional<std::string> address = std::string(trusted_pos), const std::string& label = "main")
    {
        return send_from(std::make_shared<FakePage>(label, std::move(address)), command, std::move(args));
    }

    // Copies the settings while holding the lock, so later comparisons do not hold it.
    config::Settings stored() { return *state->settings.lock(); }

    // Declared first, so the folder is destroyed last, after every member that may still write
    // into it.
    TempFolder folder;
    FakeApp app;
    std::shared_ptr<state::AppState> state;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<RecordingLoginItem> login_item = std::make_shared<RecordingLoginItem>();
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    ListedSpooler spooler;
    std::shared_ptr<runtime::Runtime> runtime = std::make_shared<runtime::Runtime>(1, 1);
    framework::CommandHandler handler;
};

// Matchers on an answer.
inline ::testing::AssertionResult resolved_with(const std::optional<framework::Reply>& reply, const std::string& json)
{
    // The payload must equal the JSON text exactly, key order and spacing included; the failure
    // message shows which of the three checks failed.
    if (!reply) return ::testing::AssertionFailure() << "no answer";
    if (!reply->ok) return ::testing::AssertionFailure() << "rejected with: " << reply->payload;
    if (reply->payload != json) return ::testing::AssertionFailure() << "resolved with " << reply->payload;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult rejected_with(const std::optional<framework::Reply>& reply, const std::string& text)
{
    // The rejection text is compared in full, not as a prefix; tests that need a prefix compare
    // substrings themselves.
    if (!reply) return ::testing::AssertionFailure() << "no answer";
    if (reply->ok) return ::testing::AssertionFailure() << "resolved with: " << reply->payload;
    if (reply->payload != text) return ::testing::AssertionFailure() << "rejected with " << reply->payload;
    return ::testing::AssertionSuccess();
}

}  // namespace tabro::test
