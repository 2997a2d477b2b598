// Every indicator computation on 1,000 and on 1,000,000 bars of a seeded random walk, reported as
// bars per second, on a million bars also into kept buffers at several placements within a page,
// and all of them together on 1,000 bars, once making their results and once into buffers kept
// between runs as the chart keeps them. The chart recomputes all indicators of a
// tab whenever its bars change, so this is the budget a long history spends then.
#include "widgets/chart/indicators/indicator_math.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <map>
#include <random>
#include <span>
#include <string>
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

// Buffers for every result of the 30 operations, kept between runs. Every line starts `offset`
// bytes into a page: where an output starts within its page against where the price lists start
// decides whether a one-pass kernel's stores and loads alias in the first-level cache, so the
// million-bar runs into kept buffers are reported at several placements.
struct Buffers {
    Buffers(std::size_t length, std::size_t offset) : length(length), direction(length)
    {
        constexpr std::size_t page = 4096 / sizeof(double);
        for (auto &line : storage) {
            line.resize(length + 26 + 2 * page); // the longest results: the Ichimoku spans
            const auto address = reinterpret_cast<std::uintptr_t>(line.data());
            const std::size_t toPage = (4096 - address % 4096) % 4096 / sizeof(double);
            starts[std::size_t(&line - storage.data())] = line.data() + toPage + offset / 8;
        }
    }
    M::Out operator()(std::size_t line) { return {starts[line], length}; }
    M::Out span(std::size_t line) { return {starts[line], length + 26}; }
    std::size_t length;
    std::array<std::vector<double>, 4> storage;
    std::array<double *, 4> starts{};
    std::vector<int> direction;
    std::array<M::VolumeBucket, M::volumeBuckets> buckets;
};

// Every operation, once making its result and once into kept buffers.
struct Operation {
    const char *name;
    void (*make)(const Bars &);
    void (*into)(const Bars &, Buffers &);
};

const std::vector<Operation> operations = {
    {"sma", [](const Bars &b) { keep(M::sma(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::sma(b.closes, n, o(0)); }},
    {"ema", [](const Bars &b) { keep(M::ema(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::ema(b.closes, n, o(0)); }},
    {"_emaOf", [](const Bars &b) { keep(M::_emaOf(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::_emaOf(b.closes, n, o(0)); }},
    {"smma", [](const Bars &b) { keep(M::smma(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::smma(b.closes, n, o(0)); }},
    {"lwma", [](const Bars &b) { keep(M::lwma(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::lwma(b.closes, n, o(0)); }},
    {"dema", [](const Bars &b) { keep(M::dema(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::dema(b.closes, n, o(0)); }},
    {"tema", [](const Bars &b) { keep(M::tema(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::tema(b.closes, n, o(0)); }},
    {"boll", [](const Bars &b) { keep(M::boll(b.closes, 20)); },
     [](const Bars &b, Buffers &o) {
         M::boll(b.closes, 20, {o(0), o(1), o(2)});
     }},
    {"envelopes", [](const Bars &b) { keep(M::envelopes(b.closes, n)); },
     [](const Bars &b, Buffers &o) {
         M::envelopes(b.closes, n, {o(0), o(1), o(2)});
     }},
    {"donchian", [](const Bars &b) { keep(M::donchian(b.highs, b.lows, 20)); },
     [](const Bars &b, Buffers &o) {
         M::donchian(b.highs, b.lows, 20, {o(0), o(1), o(2)});
     }},
    {"ichimoku", [](const Bars &b) { keep(M::ichimoku(b.highs, b.lows)); },
     [](const Bars &b, Buffers &o) {
         M::ichimoku(b.highs, b.lows, {o(0), o(1), o.span(2), o.span(3)});
     }},
    {"vwap", [](const Bars &b) { keep(M::vwap(b.highs, b.lows, b.closes, b.volumes)); },
     [](const Bars &b, Buffers &o) { M::vwap(b.highs, b.lows, b.closes, b.volumes, o(0)); }},
    {"supertrend", [](const Bars &b) { keep(M::supertrend(b.highs, b.lows, b.closes, 10)); },
     [](const Bars &b, Buffers &o) {
         M::supertrend(b.highs, b.lows, b.closes, 10, {o(0), o.direction});
     }},
    {"psar", [](const Bars &b) { keep(M::psar(b.highs, b.lows, 2)); },
     [](const Bars &b, Buffers &o) { M::psar(b.highs, b.lows, 2, o(0)); }},
    {"volumeProfile", [](const Bars &b) { keep(M::volumeProfile(b.closes)); },
     [](const Bars &b, Buffers &o) { M::volumeProfile(b.closes, o.buckets); }},
    {"rsi", [](const Bars &b) { keep(M::rsi(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::rsi(b.closes, n, o(0)); }},
    {"macd", [](const Bars &b) { keep(M::macd(b.closes)); },
     [](const Bars &b, Buffers &o) {
         M::macd(b.closes, {o(0), o(1), o(2)});
     }},
    {"stoch", [](const Bars &b) { keep(M::stoch(b.highs, b.lows, b.closes, n)); },
     [](const Bars &b, Buffers &o) {
         M::stoch(b.highs, b.lows, b.closes, n, {o(0), o(1)});
     }},
    {"kdj", [](const Bars &b) { keep(M::kdj(b.highs, b.lows, b.closes, 9)); },
     [](const Bars &b, Buffers &o) {
         M::kdj(b.highs, b.lows, b.closes, 9, {o(0), o(1), o(2)});
     }},
    {"williamsR", [](const Bars &b) { keep(M::williamsR(b.highs, b.lows, b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::williamsR(b.highs, b.lows, b.closes, n, o(0)); }},
    {"cci", [](const Bars &b) { keep(M::cci(b.highs, b.lows, b.closes, 20)); },
     [](const Bars &b, Buffers &o) { M::cci(b.highs, b.lows, b.closes, 20, o(0)); }},
    {"roc", [](const Bars &b) { keep(M::roc(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::roc(b.closes, n, o(0)); }},
    {"momentum", [](const Bars &b) { keep(M::momentum(b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::momentum(b.closes, n, o(0)); }},
    {"awesomeOsc", [](const Bars &b) { keep(M::awesomeOsc(b.highs, b.lows)); },
     [](const Bars &b, Buffers &o) { M::awesomeOsc(b.highs, b.lows, o(0)); }},
    {"atr", [](const Bars &b) { keep(M::atr(b.highs, b.lows, b.closes, n)); },
     [](const Bars &b, Buffers &o) { M::atr(b.highs, b.lows, b.closes, n, o(0)); }},
    {"adx", [](const Bars &b) { keep(M::adx(b.highs, b.lows, b.closes, n)); },
     [](const Bars &b, Buffers &o) {
         M::adx(b.highs, b.lows, b.closes, n, {o(0), o(1), o(2)});
     }},
    {"bbWd", [](const Bars &b) { keep(M::bbWd(b.closes, 20)); },
     [](const Bars &b, Buffers &o) { M::bbWd(b.closes, 20, o(0)); }},
    {"stddev", [](const Bars &b) { keep(M::stddev(b.closes, 20)); },
     [](const Bars &b, Buffers &o) { M::stddev(b.closes, 20, o(0)); }},
    {"obv", [](const Bars &b) { keep(M::obv(b.closes, b.volumes)); },
     [](const Bars &b, Buffers &o) { M::obv(b.closes, b.volumes, o(0)); }},
    {"mfi", [](const Bars &b) { keep(M::mfi(b.highs, b.lows, b.closes, b.volumes, n)); },
     [](const Bars &b, Buffers &o) { M::mfi(b.highs, b.lows, b.closes, b.volumes, n, o(0)); }},
};

void countBars(benchmark::State &state)
{
    state.counters["bars/s"] = benchmark::Counter(
        double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}

void runOne(benchmark::State &state, const Operation *operation)
{
    const Bars &b = bars(std::size_t(state.range(0)));
    for (auto _ : state)
        operation->make(b);
    countBars(state);
}

// One operation into kept buffers starting state.range(1) bytes into their pages.
void runOneInto(benchmark::State &state, const Operation *operation)
{
    const Bars &b = bars(std::size_t(state.range(0)));
    Buffers buffers(b.closes.size(), std::size_t(state.range(1)));
    for (auto _ : state) {
        operation->into(b, buffers);
        benchmark::ClobberMemory();
    }
    countBars(state);
}

// All 30 operations one after the other, making their results.
void allMade(benchmark::State &state)
{
    const Bars &b = bars(std::size_t(state.range(0)));
    for (auto _ : state)
        for (const Operation &operation : operations)
            operation.make(b);
    countBars(state);
}

// All 30 operations into the same buffers, as the chart recomputes its indicators.
void allIntoBuffers(benchmark::State &state)
{
    const Bars &b = bars(std::size_t(state.range(0)));
    Buffers buffers(b.closes.size(), 0);
    for (auto _ : state) {
        for (const Operation &operation : operations)
            operation.into(b, buffers);
        benchmark::ClobberMemory();
    }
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
    for (const Operation &operation : operations)
        benchmark::RegisterBenchmark(operation.name, runOne, &operation)
            ->Arg(1'000)
            ->Arg(1'000'000)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("all30", allMade)->Arg(1'000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("all30Into", allIntoBuffers)
        ->Arg(1'000)
        ->Unit(benchmark::kMicrosecond);
    for (const Operation &operation : operations) {
        const std::string name = std::string(operation.name) + "Into";
        auto *run = benchmark::RegisterBenchmark(name.c_str(), runOneInto, &operation);
        // The one-pass kernels also on a history whose result is past the cache, where it is
        // streamed.
        const bool onePass = name == "rocInto" || name == "momentumInto";
        for (const int length : {1'000'000, 4'000'000})
            for (const int offset : {0, 16, 2048, 4064})
                if (length == 1'000'000 || onePass)
                    run->Args({length, offset});
        run->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
