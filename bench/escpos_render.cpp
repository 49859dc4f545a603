// Renderer throughput: a typical receipt, a long table report, and a job read from its JSON
// text and rendered, as it arrives from the order server.

#include "escpos/render.hpp"
#include "print/print_job.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

using nlohmann::json;

namespace {

json command(const char* type, json value = nullptr) { return {{"type", type}, {"value", std::move(value)}}; }

// About what a restaurant receipt holds: header, ten order lines, totals, QR code and cut.
std::vector<json> typical_receipt()
{
    std::vector<json> list = {
        command("font", "a"), command("align", "ct"), command("size", {1, 1}), command("style", "b"),
        command("text", "Trattoria Example"), command("size", {0, 0}), command("style", "normal"),
        command("text", "Via Esempio 12, 00100 Città"), command("text", "Tel. 06 1234 5678"), command("drawline"),
        command("align", "lt"), command("table", {"Item", "Qty", "Price"}), command("drawline"),
    };
    for (int i = 0; i < 10; ++i) {
        list.push_back(command("tableCustom", {{{"text", "Pizza margherita " + std::to_string(i)}, {"width", 0.6}},
                                               {{"text", std::to_string(i % 3 + 1)}, {"cols", 4}, {"align", "center"}},
                                               {{"text", "12.50 €"}, {"width", 0.3}, {"align", "right"}}}));
        if (i % 3 == 0) list.push_back(command("text", "  + extra mozzarella"));
    }
    list.push_back(command("drawline"));
    list.push_back(command("tableCustom", {{{"text", "TOTAL"}, {"width", 0.5}, {"style", "B"}},
                                           {{"text", "125.00 €"}, {"width", 0.5}, {"align", "right"}, {"style", "B"}}}));
    list.push_back(command("feed", 2));
    list.push_back(command("align", "ct"));
    list.push_back(command("qrcode", "https://tabropos.example/r/0123456789abcdef"));
    list.push_back(command("barcode", "ORDER-2026-000017"));
    list.push_back(command("cut"));
    list.push_back(command("cashdraw", 2));
    return list;
}

// An end-of-day report: one table line per sold item.
std::vector<json> large_table(int rows)
{
    std::vector<json> list = {command("font", "b"), command("table", {"Code", "Item", "Qty", "Total"})};
    for (int i = 0; i < rows; ++i) {
        list.push_back(command("tableCustom", {{{"text", std::to_string(100000 + i)}, {"cols", 8}},
                                               {{"text", "Article number " + std::to_string(i)}, {"width", 0.5}},
                                               {{"text", std::to_string(i % 7)}, {"cols", 4}, {"align", "right"}},
                                               {{"text", std::to_string(i * 3) + ".90"}, {"cols", 12}, {"align", "right"}}}));
    }
    list.push_back(command("cut"));
    return list;
}

void render(benchmark::State& state, const std::vector<json>& list)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = tabro::escpos::render_escpos(list);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_RenderTypicalReceipt(benchmark::State& state) { render(state, typical_receipt()); }
BENCHMARK(BM_RenderTypicalReceipt);

void BM_RenderLargeTable(benchmark::State& state) { render(state, large_table(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_RenderLargeTable)->Arg(1000)->Arg(10000);

void BM_ReadAndRenderJobText(benchmark::State& state)
{
    const std::string text = json{{"printId", "A-17"},
                                  {"printerType", "network"},
                                  {"option", {{"host", "127.0.0.1"}, {"port", 9100}, {"settings", {{"width", 48}}}}},
                                  {"data", typical_receipt()},
                                  {"refdata", {{"orderNo", "17"}}}}
                                 .dump();
    for (auto _ : state) {
        auto read = tabro::print::read_print_job(json::parse(text));
        auto& job = std::get<tabro::print::PrintJob>(read);
        auto out = tabro::escpos::render_escpos(job.data, tabro::print::job_columns(job));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadAndRenderJobText);

}  // namespace
