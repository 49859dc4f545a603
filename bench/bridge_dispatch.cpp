// How long a receipt from the page takes to reach a printer through the bridge: the
// "printContent" channel from the dispatcher's entry until the loopback printer has read the
// whole job, with the median and the 99th percentile over all jobs of a run. Each job is
// followed by a bare send of the same bytes (connect, write, half-close, close on the
// benchmark's thread) to the same printer, so the two figures and their ratio come from one
// run under the same load. A third figure is the bare hand-off: an empty task started on the
// thread that prints and its end seen back on the benchmark's thread, the two thread wake-ups
// a job from another thread pays and the bare send does not.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <future>
#include <stdexcept>

#include "../tests/support/fake_app.hpp"
#include "bridge/dispatcher.hpp"
#include "state/app_state.hpp"
#include "runtime/runtime.hpp"
#include "escpos/render.hpp"
#include "print/print_job.hpp"
#include "print_fixtures.hpp"

namespace {

using namespace tabro;
using nlohmann::json;

using bench::percentile;
using bench::receipt_job;
using bench::SinkPrinter;

// The least a program can do to print: one blocking connect, write and half-close.
void bare_send(std::uint16_t port, const std::vector<std::uint8_t>& bytes)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    for (std::size_t done = 0; sent && done < bytes.size();) {
        const auto n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        sent = n > 0;
        if (sent) done += static_cast<std::size_t>(n);
    }
    sent = sent && ::shutdown(fd, SHUT_WR) == 0;
    ::close(fd);
    if (!sent) throw std::runtime_error("bare send failed");
}

boost::asio::awaitable<void> nothing() { co_return; }

void PrintContentToLoopbackPrinter(benchmark::State& state)
{
    bench::PrintSetup setup;
    auto& rt = setup.rt;
    auto& app_state = setup.app_state;
    auto& print = setup.print;
    test::FakeApp app;
    app.create_window({.label = "main", .url = "https://shop.tabropos.example/pos"});
    auto window = app.fake_window("main");
    bridge::DispatcherServices services{.app = app, .state = app_state, .print = print};
    SinkPrinter printer;
    const json job = receipt_job(printer.port(), static_cast<int>(state.range(0)));

    const auto read_job = print::read_print_job(job);
    const auto bytes = escpos::render_escpos(std::get<print::PrintJob>(read_job).data);

    std::vector<double> micros, bare_micros, handoff_micros;
    for (auto _ : state) {
        // The page's message arrives parsed and is handed over, not copied: the copy is made
        // before the clock starts. It runs where the program starts a bridge message.
        json message = job;
        auto before = printer.finished();
        const auto start = std::chrono::steady_clock::now();
        std::promise<bridge::DispatchOutcome> done;
        boost::asio::co_spawn(print.one_thread,
                              bridge::dispatch_bridge_message(services, window, "printContent", std::move(message)),
                              [&done](std::exception_ptr, bridge::DispatchOutcome outcome) { done.set_value(outcome); });
        done.get_future().wait();
        printer.wait_beyond(before);
        const auto took = std::chrono::steady_clock::now() - start;
        micros.push_back(std::chrono::duration<double, std::micro>(took).count());
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        if (window->scripts.size() > 1000) window->scripts.clear();

        before = printer.finished();
        const auto bare_start = std::chrono::steady_clock::now();
        bare_send(printer.port(), bytes);
        printer.wait_beyond(before);
        bare_micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - bare_start).count());

        const auto handoff_start = std::chrono::steady_clock::now();
        std::promise<void> ran;
        boost::asio::co_spawn(print.one_thread, nothing(), [&ran](std::exception_ptr) { ran.set_value(); });
        ran.get_future().wait();
        handoff_micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - handoff_start).count());
    }
    const double p50 = percentile(micros, 0.50), p99 = percentile(micros, 0.99);
    const double bare_p50 = percentile(bare_micros, 0.50), bare_p99 = percentile(bare_micros, 0.99);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["bare_p50_us"] = bare_p50;
    state.counters["bare_p99_us"] = bare_p99;
    state.counters["p50_ratio"] = bare_p50 > 0 ? p50 / bare_p50 : 0;
    state.counters["p99_ratio"] = bare_p99 > 0 ? p99 / bare_p99 : 0;
    state.counters["handoff_p50_us"] = percentile(handoff_micros, 0.50);
    state.SetItemsProcessed(state.iterations());
    rt.stop();
}
BENCHMARK(PrintContentToLoopbackPrinter)->Arg(10)->Arg(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
