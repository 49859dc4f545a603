// How long a print job from the order server takes to reach a printer: from the publish at a
// private loopback broker, through the running order link and the print handler, until the
// loopback printer has read the whole job; the median and the 99th percentile over all jobs
// of a run. The same receipt through the page's "printContent" is bench_bridge_dispatch's
// PrintContentToLoopbackPrinter/10.

#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "../tests/support/fake_page.hpp"
#include "../tests/support/mqtt_broker.hpp"
#include "mqtt/connect_task.hpp"
#include "mqtt/mqtt_services.hpp"
#include "print_fixtures.hpp"
#include "runtime/runtime.hpp"
#include "state/app_state.hpp"

namespace {

using namespace tabro;
using nlohmann::json;

using bench::percentile;
using bench::receipt_job;
using bench::SinkPrinter;

// The order server's side: a client of its own that publishes at QoS 1.
class Publisher {
public:
    explicit Publisher(std::uint16_t port)
    {
        mosquitto_lib_init();
        mosq_ = mosquitto_new("bench-publisher", true, nullptr);
        mosquitto_username_pw_set(mosq_, test::MqttBroker::user, test::MqttBroker::password);
        if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) throw std::runtime_error("publisher connect");
        mosquitto_loop_start(mosq_);
    }
    ~Publisher()
    {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    void publish(const std::string& topic, const std::string& payload)
    {
        mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false);
    }

private:
    mosquitto* mosq_ = nullptr;
};

void MqttPublishToLoopbackPrinter(benchmark::State& state)
{
    test::MqttBroker broker;
    bench::PrintSetup setup;
    auto& rt = setup.rt;
    auto& app_state = setup.app_state;
    auto& print = setup.print;
    auto services = std::make_shared<mqtt::MqttServices>(mqtt::MqttServices{.state = app_state, .print = print});
    auto page = std::make_shared<test::FakePage>("main", "https://shop.tabropos.example/pos");

    const json details = {{"hostAddress", "127.0.0.1"},
                          {"port", broker.port()},
                          {"settings", {{"clientId", "bench-till"}, {"username", test::MqttBroker::user}, {"password", test::MqttBroker::password}}},
                          {"topic", "bench/print"}};
    auto read = mqtt::read_details(details);
    runtime::spawn(rt.executor(), mqtt::connect_mqtt_task(services, page, std::get<mqtt::Details>(std::move(read))), "connect");
    auto connected = [&] { return !mqtt::mqtt_status_snapshot(app_state.mqtt_link).topics.empty() &&
                                  mqtt::mqtt_status_snapshot(app_state.mqtt_link).connected; };
    while (!connected()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The subscription is on its way with the acknowledgement; let the broker grant it.
    while (broker.subscriptions("bench/print") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    SinkPrinter printer;
    Publisher publisher(broker.port());
    const std::string job = receipt_job(printer.port(), static_cast<int>(state.range(0))).dump();
    std::vector<double> micros;
    for (auto _ : state) {
        const auto before = printer.finished();
        const auto start = std::chrono::steady_clock::now();
        publisher.publish("bench/print", job);
        printer.wait_beyond(before);
        const auto took = std::chrono::steady_clock::now() - start;
        micros.push_back(std::chrono::duration<double, std::micro>(took).count());
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.SetItemsProcessed(state.iterations());

    auto held = app_state.mqtt_link.lock.try_lock();
    if (held && app_state.mqtt_link.link) {
        app_state.mqtt_link.link->client->request_stop();
        app_state.mqtt_link.link->task->wait_finished(std::chrono::seconds(10));
    }
    rt.stop();
}
BENCHMARK(MqttPublishToLoopbackPrinter)->Arg(10)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
