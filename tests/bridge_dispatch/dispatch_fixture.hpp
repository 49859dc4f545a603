#pragma once
// A trusted POS page in the main window of an in-memory application, the dispatcher's
// services with recording hooks, and the replies the page received.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "bridge/trusted_document.hpp"
#include "framework/invocation.hpp"
#include "print/print_harness.hpp"
#include "support/fake_app.hpp"

namespace tabro::test {

inline const std::string trusted_address = "https://shop.tabropos.example/pos";

// One channel and payload as the page-side emitter received them.
using PageReply = std::pair<std::string, nlohmann::json>;

// Decodes the emit scripts a page was handed, each inside the check of its document.
inline std::vector<PageReply> replies_of(const FakeWindow& window)
{
    const std::string guard = bridge::only_in_trusted_document("\x01");
    const std::string prefix = guard.substr(0, guard.find('\x01')) + "window.__tbEmit&&window.__tbEmit(";
    const std::string suffix = ")" + guard.substr(guard.find('\x01') + 1);
    std::vector<PageReply> out;
    for (const auto& script : window.scripts) {
        EXPECT_TRUE(script.starts_with(prefix) && script.ends_with(suffix)) << script;
        auto call = nlohmann::json::parse(
            "[" + script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()) + "]");
        out.emplace_back(call.at(0).get<std::string>(), call.at(1));
    }
    return out;
}

inline nlohmann::json ok_reply(nlohmann::json data) { return {{"data", std::move(data)}, {"success", true}}; }
inline nlohmann::json failed_reply(std::string error) { return {{"error", std::move(error)}, {"success", false}}; }

class DispatchFixture : public ::testing::Test {
protected:
    DispatchFixture()
    {
        auto created = app.create_window({.label = "main", .url = trusted_address});
        window = app.fake_window("main");
        services.show_message_dialog = [this](std::string_view kind, std::string_view title, std::string_view text,
                                              std::string_view detail) {
            std::lock_guard g(harness.recorded.mutex);
            harness.recorded.dialogs.push_back(
                {std::string(kind), std::string(title), std::string(text), std::string(detail)});
        };
        services.toggle_devtools = [this](framework::Window& w) { toggled.push_back(w.label()); };
    }

    bridge::DispatchOutcome send(std::string channel, nlohmann::json arg = nullptr,
                                 std::shared_ptr<framework::Page> page = nullptr)
    {
        if (!page) page = window;
        return harness.run(bridge::dispatch_bridge_message(services, std::move(page), std::move(channel), std::move(arg)));
    }

    ScriptedSpooler spooler;
    PrintHarness harness{&spooler};
    FakeApp app;
    std::shared_ptr<FakeWindow> window;
    std::vector<std::string> toggled;
    std::shared_ptr<mqtt::MqttServices> mqtt =
        std::make_shared<mqtt::MqttServices>(mqtt::MqttServices{.state = harness.state, .print = harness.services});
    bridge::DispatcherServices services{.app = app, .state = harness.state, .print = harness.services, .mqtt = mqtt};
};

}  // namespace tabro::test
