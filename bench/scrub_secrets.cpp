// Scrubbing cost per text: a short error line, and log-like texts of growing length with
// markers, tokens and non-ASCII white space, to see that the cost grows with the length and
// no faster.

#include <benchmark/benchmark.h>

#include <string>

#include "telemetry/scrub.hpp"

namespace {

using tabro::telemetry::scrub_secrets;

const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV";

void ShortErrorLine(benchmark::State& state)
{
    const std::string text = "Print failed (network): connection refused by 192.168.1.50:9100 (os error 111)";
    for (auto _ : state) benchmark::DoNotOptimize(scrub_secrets(text));
}
BENCHMARK(ShortErrorLine);

void LogLikeText(benchmark::State& state)
{
    const std::string line =
        "GET https://app.tabropos.example/x?tabroAuthKey=abc123&lang=de Bearer " + token + ",\u00a0\"ok\" caf\u00e9 ";
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += line;
    for (auto _ : state) benchmark::DoNotOptimize(scrub_secrets(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(LogLikeText)->RangeMultiplier(8)->Range(256, 1 << 20);

}  // namespace
