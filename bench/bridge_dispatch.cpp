// How long a receipt from the page takes to reach a printer through the bridge: the
// "printContent" channel from the dispatcher's entry until the loopback printer has read the
// whole job, with the median and the 99th percentile over all jobs of a run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <future>

#include "../tests/support/fake_app.hpp"
#include "bridge/dispatcher.hpp"
#include "state/app_state.hpp"
#include "platform/print_spooler.hpp"
#include "runtime/runtime.hpp"
#include "print_fixtures.hpp"

namespace {

using namespace tabro;
using nlohmann::json;

using bench::NoSpooler;
using bench::SinkPrinter;

json receipt_job(std::uint16_t port, int lines)
{
    json data = json::array();
    for (int i = 0; i < lines; ++i)
        data.push_back({{"type", "text"}, {"value", "1 x Flat white ............ 3.20 line " + std::to_string(i)}});
    data.push_back({{"type", "cut"}});
    // No print id: every job prints, none is taken for a repeat.
    return {{"printerType", "network"}, {"option", {{"host", "127.0.0.1"}, {"port", port}}}, {"data", data}};
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void PrintContentToLoopbackPrinter(benchmark::State& state)
{
    runtime::Runtime rt(2, 2);
    NoSpooler spooler;
    state::AppState app_state(config::Settings{}, std::string(64, 'a'), nullptr);
    print::PrintServices print{
        .state = app_state, .executor = rt.executor(), .blocking = rt.blocking_pool(), .spooler = spooler};
    test::FakeApp app;
    app.create_window({.label = "main", .url = "https://shop.tabropos.example/pos"});
    auto window = app.fake_window("main");
    bridge::DispatcherServices services{.app = app, .state = app_state, .print = print};
    SinkPrinter printer;
    const json job = receipt_job(printer.port(), static_cast<int>(state.range(0)));

    std::vector<double> micros;
    for (auto _ : state) {
        const auto before = printer.finished();
        const auto start = std::chrono::steady_clock::now();
        std::promise<bridge::DispatchOutcome> done;
        boost::asio::co_spawn(rt.executor(), bridge::dispatch_bridge_message(services, window, "printContent", job),
                              [&done](std::exception_ptr, bridge::DispatchOutcome outcome) { done.set_value(outcome); });
        done.get_future().wait();
        printer.wait_beyond(before);
        const auto took = std::chrono::steady_clock::now() - start;
        micros.push_back(std::chrono::duration<double, std::micro>(took).count());
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        if (window->scripts.size() > 1000) window->scripts.clear();
    }
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.SetItemsProcessed(state.iterations());
    rt.stop();
}
BENCHMARK(PrintContentToLoopbackPrinter)->Arg(10)->Arg(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
