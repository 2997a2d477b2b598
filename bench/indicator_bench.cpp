// Every indicator computation on 1,000 and on 1,000,000 bars of a seeded random walk, reported as
// bars per second, and all of them together on 1,000 bars, once making their results and once
// into buffers kept between runs as the chart keeps them. The chart recomputes all indicators of a
// tab whenever its bars change, so this is the budget a long history spends then.
#include "widgets/chart/indicators/indicator_math.h"

#include <benchmark/benchmark.h>

#include <array>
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

template <class Result> void keep(Result &&result)
{
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
}

using Operation = void (*)(const Bars &);

// Every operation making its result.
const std::vector<std::pair<const char *, Operation>> operations = {
    {"sma", [](const Bars &b) { keep(M::sma(b.closes, n)); }},
    {"ema", [](const Bars &b) { keep(M::ema(b.closes, n)); }},
    {"_emaOf", [](const Bars &b) { keep(M::_emaOf(b.closes, n)); }},
    {"smma", [](const Bars &b) { keep(M::smma(b.closes, n)); }},
    {"lwma", [](const Bars &b) { keep(M::lwma(b.closes, n)); }},
    {"dema", [](const Bars &b) { keep(M::dema(b.closes, n)); }},
    {"tema", [](const Bars &b) { keep(M::tema(b.closes, n)); }},
    {"boll", [](const Bars &b) { keep(M::boll(b.closes, 20)); }},
    {"envelopes", [](const Bars &b) { keep(M::envelopes(b.closes, n)); }},
    {"donchian", [](const Bars &b) { keep(M::donchian(b.highs, b.lows, 20)); }},
    {"ichimoku", [](const Bars &b) { keep(M::ichimoku(b.highs, b.lows)); }},
    {"vwap", [](const Bars &b) { keep(M::vwap(b.highs, b.lows, b.closes, b.volumes)); }},
    {"supertrend", [](const Bars &b) { keep(M::supertrend(b.highs, b.lows, b.closes, 10)); }},
    {"psar", [](const Bars &b) { keep(M::psar(b.highs, b.lows, 2)); }},
    {"volumeProfile", [](const Bars &b) { keep(M::volumeProfile(b.closes)); }},
    {"rsi", [](const Bars &b) { keep(M::rsi(b.closes, n)); }},
    {"macd", [](const Bars &b) { keep(M::macd(b.closes)); }},
    {"stoch", [](const Bars &b) { keep(M::stoch(b.highs, b.lows, b.closes, n)); }},
    {"kdj", [](const Bars &b) { keep(M::kdj(b.highs, b.lows, b.closes, 9)); }},
    {"williamsR", [](const Bars &b) { keep(M::williamsR(b.highs, b.lows, b.closes, n)); }},
    {"cci", [](const Bars &b) { keep(M::cci(b.highs, b.lows, b.closes, 20)); }},
    {"roc", [](const Bars &b) { keep(M::roc(b.closes, n)); }},
    {"momentum", [](const Bars &b) { keep(M::momentum(b.closes, n)); }},
    {"awesomeOsc", [](const Bars &b) { keep(M::awesomeOsc(b.highs, b.lows)); }},
    {"atr", [](const Bars &b) { keep(M::atr(b.highs, b.lows, b.closes, n)); }},
    {"adx", [](const Bars &b) { keep(M::adx(b.highs, b.lows, b.closes, n)); }},
    {"bbWd", [](const Bars &b) { keep(M::bbWd(b.closes, 20)); }},
    {"stddev", [](const Bars &b) { keep(M::stddev(b.closes, 20)); }},
    {"obv", [](const Bars &b) { keep(M::obv(b.closes, b.volumes)); }},
    {"mfi", [](const Bars &b) { keep(M::mfi(b.highs, b.lows, b.closes, b.volumes, n)); }},
};

void countBars(benchmark::State &state)
{
    state.counters["bars/s"] = benchmark::Counter(
        double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}

void runOne(benchmark::State &state, Operation operation)
{
    const Bars &b = bars(std::size_t(state.range(0)));
    for (auto _ : state)
        operation(b);
    countBars(state);
}

// Buffers for every result of the 30 operations, kept between runs.
struct Buffers {
    explicit Buffers(std::size_t length) : length(length), direction(length)
    {
        for (auto &line : lines)
            line.resize(length + 26); // the longest results: the Ichimoku spans
    }
    M::Out operator()(std::size_t line) { return {lines[line].data(), length}; }
    M::Out span(std::size_t line) { return {lines[line].data(), length + 26}; }
    std::size_t length;
    std::array<std::vector<double>, 4> lines;
    std::vector<int> direction;
    std::array<M::VolumeBucket, M::volumeBuckets> buckets;
};

void allInto(const Bars &b, Buffers &o)
{
    M::sma(b.closes, n, o(0));
    M::ema(b.closes, n, o(0));
    M::_emaOf(b.closes, n, o(0));
    M::smma(b.closes, n, o(0));
    M::lwma(b.closes, n, o(0));
    M::dema(b.closes, n, o(0));
    M::tema(b.closes, n, o(0));
    M::boll(b.closes, 20, {o(0), o(1), o(2)});
    M::envelopes(b.closes, n, {o(0), o(1), o(2)});
    M::donchian(b.highs, b.lows, 20, {o(0), o(1), o(2)});
    M::ichimoku(b.highs, b.lows, {o(0), o(1), o.span(2), o.span(3)});
    M::vwap(b.highs, b.lows, b.closes, b.volumes, o(0));
    M::supertrend(b.highs, b.lows, b.closes, 10, {o(0), o.direction});
    M::psar(b.highs, b.lows, 2, o(0));
    M::volumeProfile(b.closes, o.buckets);
    M::rsi(b.closes, n, o(0));
    M::macd(b.closes, {o(0), o(1), o(2)});
    M::stoch(b.highs, b.lows, b.closes, n, {o(0), o(1)});
    M::kdj(b.highs, b.lows, b.closes, 9, {o(0), o(1), o(2)});
    M::williamsR(b.highs, b.lows, b.closes, n, o(0));
    M::cci(b.highs, b.lows, b.closes, 20, o(0));
    M::roc(b.closes, n, o(0));
    M::momentum(b.closes, n, o(0));
    M::awesomeOsc(b.highs, b.lows, o(0));
    M::atr(b.highs, b.lows, b.closes, n, o(0));
    M::adx(b.highs, b.lows, b.closes, n, {o(0), o(1), o(2)});
    M::bbWd(b.closes, 20, o(0));
    M::stddev(b.closes, 20, o(0));
    M::obv(b.closes, b.volumes, o(0));
    M::mfi(b.highs, b.lows, b.closes, b.volumes, n, o(0));
    benchmark::ClobberMemory();
}

// All 30 operations one after the other, making their results.
void allMade(benchmark::State &state)
{
    const Bars &b = bars(std::size_t(state.range(0)));
    for (auto _ : state)
        for (const auto &[name, operation] : operations)
            operation(b);
    countBars(state);
}

// All 30 operations into the same buffers, as the chart recomputes its indicators.
void allIntoBuffers(benchmark::State &state)
{
    const Bars &b = bars(std::size_t(state.range(0)));
    Buffers buffers(b.closes.size());
    for (auto _ : state)
        allInto(b, buffers);
    countBars(state);
}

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
    for (const auto &[name, operation] : operations)
        benchmark::RegisterBenchmark(name, runOne, operation)
            ->Arg(1'000)
            ->Arg(1'000'000)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("all30", allMade)->Arg(1'000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("all30Into", allIntoBuffers)
        ->Arg(1'000)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
