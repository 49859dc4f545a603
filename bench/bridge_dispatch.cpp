// How long a receipt from the page takes to reach a printer through the bridge: the
// "printContent" channel from the dispatcher's entry until the loopback printer has read the
// whole job, with the median and the 99th percentile over all jobs of a run.

#include <benchmark/benchmark.h>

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
using bench::percentile;
using bench::receipt_job;
using bench::SinkPrinter;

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
