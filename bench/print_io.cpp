// How fast printing's I/O runs on loopback: whole jobs per second through the dispatch to one
// network printer (lock, connect, write, half-close, record), and the wall time of a LAN scan
// of the loopback /24.

#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <future>
#include <thread>

#include "print/network_scan.hpp"
#include "print/print_dispatch.hpp"
#include "runtime/runtime.hpp"
#include "print_fixtures.hpp"

namespace {

using namespace tabro;

using bench::SinkPrinter;

template <typename T>
T run(runtime::Runtime& rt, boost::asio::awaitable<T> task)
{
    std::promise<T> promise;
    auto future = promise.get_future();
    boost::asio::co_spawn(rt.executor(), std::move(task), [&promise](std::exception_ptr e, T value) {
        if (e)
            promise.set_exception(e);
        else
            promise.set_value(std::move(value));
    });
    return future.get();
}

void JobsToOneLoopbackPrinter(benchmark::State& state)
{
    bench::PrintSetup setup;
    auto& rt = setup.rt;
    auto& services = setup.print;
    SinkPrinter printer;
    print::PrinterTarget target = print::NetworkPrinter{"127.0.0.1", printer.port()};
    std::vector<std::uint8_t> receipt(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        auto result = run(rt, print::print_to_printer(services, target, receipt));
        if (!result.ok) state.SkipWithError(result.error.c_str());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    rt.stop();
}
BENCHMARK(JobsToOneLoopbackPrinter)->Arg(2 * 1024)->Arg(256 * 1024)->UseRealTime();

void ScanOfTheLoopbackNetwork(benchmark::State& state)
{
    runtime::Runtime rt(2, 2);
    for (auto _ : state) {
        auto found = run(rt, print::scan_network_printers({.route_probe_peer = "127.0.0.1:80"}));
        benchmark::DoNotOptimize(found);
    }
    rt.stop();
}
BENCHMARK(ScanOfTheLoopbackNetwork)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
