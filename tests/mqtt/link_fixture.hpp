#pragma once
// The order link against a private broker: the application state and print services of the
// print harness, order link services whose shell hooks record what they were asked, a trusted
// page for the connect replies, and short back-off times. Every link loop the test started is
// stopped before the state goes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge_dispatch/dispatch_fixture.hpp"
#include "mqtt/connect_task.hpp"
#include "mqtt/details.hpp"
#include "mqtt/mqtt_services.hpp"
#include "runtime/runtime.hpp"
#include "support/log_capture.hpp"
#include "support/mqtt_broker.hpp"

namespace tabro::test {

struct Popup {
    std::string title, url;
    double width = 0, height = 0;
    bool on_top = false;
    bool operator==(const Popup&) const = default;
};

struct ShellRecord {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<Popup> popups;
    int reloads = 0;
    int restarts = 0;
    std::vector<bool> tray;
    std::vector<std::pair<std::string, std::string>> breadcrumbs;
};

// Polls until the condition holds; false after the limit (a guard against a hang, not a
// measure of speed).
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The order link's services with recording hooks, no broker.
class OrderLinkFixture : public ::testing::Test {
protected:
    OrderLinkFixture()
    {
        app.create_window({.label = "main", .url = trusted_address});
        page = app.fake_window("main");
        services = std::make_shared<mqtt::MqttServices>(mqtt::MqttServices{.state = harness.state, .print = harness.services});
        services->emit_to_main = harness.services.emit_to_main;
        services->show_message_dialog = harness.services.show_message_dialog;
        services->record_telemetry_event = harness.services.record_telemetry_event;
        services->show_notification = [this](std::string title, std::string body) {
            std::lock_guard g(shell.mutex);
            shell.notifications.emplace_back(std::move(title), std::move(body));
        };
        services->open_order_popup = [this](std::string title, std::string url, double w, double h, bool on_top) {
            std::lock_guard g(shell.mutex);
            shell.popups.push_back({std::move(title), std::move(url), w, h, on_top});
        };
        services->reload_main_window = [this] {
            std::lock_guard g(shell.mutex);
            ++shell.reloads;
        };
        services->restart = [this] {
            std::lock_guard g(shell.mutex);
            ++shell.restarts;
        };
        // The tray is told from a task of its own, which may still run after the fixture ended.
        services->set_tray_order_status = [record = shell_record](bool connected) {
            std::lock_guard g(record->mutex);
            record->tray.push_back(connected);
        };
        services->add_breadcrumb = [this](std::string category, std::string message) {
            std::lock_guard g(shell.mutex);
            shell.breadcrumbs.emplace_back(std::move(category), std::move(message));
        };
        services->timings.first_retry = std::chrono::milliseconds(50);
        services->timings.longest_retry = std::chrono::milliseconds(200);
        services->timings.queue_wait = std::chrono::milliseconds(200);
        services->timings.connect_timeout = std::chrono::seconds(5);
    }

    ~OrderLinkFixture() override
    {
        for (auto& client : clients) client->request_stop();
        for (auto& task : tasks) EXPECT_TRUE(task->wait_finished(std::chrono::seconds(10)));
    }

    // What the tray was last told, once the link's reports have settled on `connected`.
    bool tray_settles_on(bool connected)
    {
        return eventually([&] {
            std::lock_guard g(shell.mutex);
            return !shell.tray.empty() && shell.tray.back() == connected;
        });
    }

    // The events the main window's page was sent, by channel.
    std::vector<nlohmann::json> events(const std::string& channel)
    {
        std::lock_guard g(harness.recorded.mutex);
        std::vector<nlohmann::json> out;
        for (auto& [name, payload] : harness.recorded.emitted)
            if (name == channel) out.push_back(payload);
        return out;
    }

    // Declared first, so it outlives every loop thread that may still log.
    LogCapture log;
    PrintHarness harness;
    FakeApp app;
    std::shared_ptr<FakeWindow> page;
    std::shared_ptr<mqtt::MqttServices> services;
    std::shared_ptr<ShellRecord> shell_record = std::make_shared<ShellRecord>();
    ShellRecord& shell = *shell_record;
    std::vector<std::shared_ptr<mqtt::LoopTask>> tasks;
    std::vector<std::shared_ptr<mqtt::RequestQueue>> clients;
};

// The same against a private broker.
class LinkFixture : public OrderLinkFixture {
protected:
    nlohmann::json details(std::string client_id, std::string topic = "orders",
                           std::string password = MqttBroker::password, nlohmann::json subscribe = nlohmann::json::array())
    {
        return {{"hostAddress", "127.0.0.1"},
                {"port", broker.port()},
                {"settings", {{"clientId", std::move(client_id)}, {"username", MqttBroker::user}, {"password", std::move(password)}}},
                {"topic", std::move(topic)},
                {"subscribe", std::move(subscribe)}};
    }

    std::vector<PageReply> connect_replies() const
    {
        std::vector<PageReply> out;
        for (auto& reply : replies_of(*page))
            if (reply.first == "connect-mqtt-reply") out.push_back(reply);
        return out;
    }

    // Runs one connect task for the details and returns its reply to the page.
    nlohmann::json connect(const nlohmann::json& arg)
    {
        const std::size_t before = connect_replies().size();
        auto read = mqtt::read_details(arg);
        runtime::spawn(harness.runtime.executor(),
                       mqtt::connect_mqtt_task(services, page, std::get<mqtt::Details>(std::move(read))), "connect");
        if (!eventually([&] { return connect_replies().size() > before; }, std::chrono::seconds(60))) {
            ADD_FAILURE() << "no connect-mqtt-reply";
            return nullptr;
        }
        remember_link();
        return connect_replies().at(before).second;
    }

    std::optional<std::string> subscribe(std::string topic)
    {
        return harness.run(mqtt::subscribe_topic(*services, std::move(topic)));
    }

    // The stored link's parts, kept so the fixture can stop its loop at the end.
    void remember_link()
    {
        auto held = harness.run(lock_slot());
        (void)held;
    }

    boost::asio::awaitable<bool> lock_slot()
    {
        auto held = co_await harness.state.mqtt_link.lock.lock();
        if (auto* link = harness.state.mqtt_link.link.get(); link && link->task) {
            if (std::find(tasks.begin(), tasks.end(), link->task) == tasks.end()) {
                tasks.push_back(link->task);
                clients.push_back(link->client);
            }
        }
        co_return true;
    }

    mqtt::MqttLink& link() { return *harness.state.mqtt_link.link; }
    bool link_connected() { return *link().connected->lock(); }

    MqttBroker broker;
};

}  // namespace tabro::test
