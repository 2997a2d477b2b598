// Every indicator computation on 1,000 and on 1,000,000 bars of a seeded random walk, reported as
// bars per second. The chart recomputes all indicators of a tab on each paint, so this is the
// budget a long history spends per frame.
#include "widgets/chart/indicators/indicator_math.h"

#include <benchmark/benchmark.h>

#include <functional>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <map>
#include <random>
#include <span>
#include <vector>

namespace {

// The four price lists share one block, each starting at another offset within a page: lists of
// a million doubles allocated apart would all start at the same offset, and their loads and the
// result's stores would then alias in the first-level cache, which the chart's real, much shorter
// lists never do.
struct Bars {
    std::vector<double> storage;
    std::span<const double> highs, lows, closes, volumes;
};

const Bars &bars(std::size_t length)
{
    static std::map<std::size_t, Bars> made;
    auto [it, fresh] = made.try_emplace(length);
    if (!fresh)
        return it->second;
    constexpr std::size_t stagger = 72; // doubles: 576 bytes between the lists' page offsets
    std::mt19937_64 random(20261216);
    std::normal_distribution<double> move(0.0, 0.0005);
    std::uniform_real_distribution<double> reach(0.0, 0.0008);
    std::uniform_int_distribution<int> volume(0, 5000);
    Bars &b = it->second;
    const std::size_t stride = length + stagger;
    b.storage.resize(4 * stride);
    double *highs = b.storage.data(), *lows = highs + stride, *closes = lows + stride,
           *volumes = closes + stride;
    double close = 1.1;
    for (std::size_t i = 0; i < length; ++i) {
        const double open = close;
        close += move(random);
        closes[i] = close;
        highs[i] = std::max(open, close) + reach(random);
        lows[i] = std::min(open, close) - reach(random);
        volumes[i] = volume(random);
    }
    b.highs = {highs, length};
    b.lows = {lows, length};
    b.closes = {closes, length};
    b.volumes = {volumes, length};
    return b;
}

using M = IndicatorMath;
constexpr int n = 14;

template <class Compute> void run(benchmark::State &state, Compute compute)
{
    const Bars &b = bars(std::size_t(state.range(0)));
    for (auto _ : state) {
        auto result = compute(b);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    state.counters["bars/s"] = benchmark::Counter(
        double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}

const std::vector<std::pair<const char *, std::function<void(benchmark::State &)>>> operations = {
    {"sma", [](auto &s) { run(s, [](const Bars &b) { return M::sma(b.closes, n); }); }},
    {"ema", [](auto &s) { run(s, [](const Bars &b) { return M::ema(b.closes, n); }); }},
    {"_emaOf", [](auto &s) { run(s, [](const Bars &b) { return M::_emaOf(b.closes, n); }); }},
    {"smma", [](auto &s) { run(s, [](const Bars &b) { return M::smma(b.closes, n); }); }},
    {"lwma", [](auto &s) { run(s, [](const Bars &b) { return M::lwma(b.closes, n); }); }},
    {"dema", [](auto &s) { run(s, [](const Bars &b) { return M::dema(b.closes, n); }); }},
    {"tema", [](auto &s) { run(s, [](const Bars &b) { return M::tema(b.closes, n); }); }},
    {"boll", [](auto &s) { run(s, [](const Bars &b) { return M::boll(b.closes, 20); }); }},
    {"envelopes", [](auto &s) { run(s, [](const Bars &b) { return M::envelopes(b.closes, n); }); }},
    {"donchian",
     [](auto &s) { run(s, [](const Bars &b) { return M::donchian(b.highs, b.lows, 20); }); }},
    {"ichimoku",
     [](auto &s) { run(s, [](const Bars &b) { return M::ichimoku(b.highs, b.lows); }); }},
    {"vwap",
     [](auto &s) {
         run(s, [](const Bars &b) { return M::vwap(b.highs, b.lows, b.closes, b.volumes); });
     }},
    {"supertrend",
     [](auto &s) {
         run(s, [](const Bars &b) { return M::supertrend(b.highs, b.lows, b.closes, 10); });
     }},
    {"psar", [](auto &s) { run(s, [](const Bars &b) { return M::psar(b.highs, b.lows, 2); }); }},
    {"volumeProfile",
     [](auto &s) { run(s, [](const Bars &b) { return M::volumeProfile(b.closes); }); }},
    {"rsi", [](auto &s) { run(s, [](const Bars &b) { return M::rsi(b.closes, n); }); }},
    {"macd", [](auto &s) { run(s, [](const Bars &b) { return M::macd(b.closes); }); }},
    {"stoch",
     [](auto &s) { run(s, [](const Bars &b) { return M::stoch(b.highs, b.lows, b.closes, n); }); }},
    {"kdj",
     [](auto &s) { run(s, [](const Bars &b) { return M::kdj(b.highs, b.lows, b.closes, 9); }); }},
    {"williamsR",
     [](auto &s) {
         run(s, [](const Bars &b) { return M::williamsR(b.highs, b.lows, b.closes, n); });
     }},
    {"cci",
     [](auto &s) { run(s, [](const Bars &b) { return M::cci(b.highs, b.lows, b.closes, 20); }); }},
    {"roc", [](auto &s) { run(s, [](const Bars &b) { return M::roc(b.closes, n); }); }},
    {"momentum", [](auto &s) { run(s, [](const Bars &b) { return M::momentum(b.closes, n); }); }},
    {"awesomeOsc",
     [](auto &s) { run(s, [](const Bars &b) { return M::awesomeOsc(b.highs, b.lows); }); }},
    {"atr",
     [](auto &s) { run(s, [](const Bars &b) { return M::atr(b.highs, b.lows, b.closes, n); }); }},
    {"adx",
     [](auto &s) { run(s, [](const Bars &b) { return M::adx(b.highs, b.lows, b.closes, n); }); }},
    {"bbWd", [](auto &s) { run(s, [](const Bars &b) { return M::bbWd(b.closes, 20); }); }},
    {"stddev", [](auto &s) { run(s, [](const Bars &b) { return M::stddev(b.closes, 20); }); }},
    {"obv", [](auto &s) { run(s, [](const Bars &b) { return M::obv(b.closes, b.volumes); }); }},
    {"mfi",
     [](auto &s) {
         run(s, [](const Bars &b) { return M::mfi(b.highs, b.lows, b.closes, b.volumes, n); });
     }},
};

} // namespace

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // Keep freed results in the heap, as a terminal that has run for a while does: by default each
    // eight-megabyte result of the million-bar runs goes back to the kernel and is faulted in again
    // page by page, which on a virtual machine costs more than the computation itself.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
    for (const auto &[name, body] : operations)
        benchmark::RegisterBenchmark(name, body)
            ->Arg(1'000)
            ->Arg(1'000'000)
            ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
