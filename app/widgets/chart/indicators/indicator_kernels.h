// Building blocks shared by the indicator computations: window buffers that stay on the stack for
// ordinary periods, sliding window extremes and the running deviation of a window. Internal to
// indicator_math_*.cpp.
#pragma once

#include "widgets/chart/indicators/indicator_lanes.h"
#include "widgets/chart/indicators/indicator_math.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace IndicatorKernels {

using Prices = IndicatorMath::Prices;
using Out = IndicatorMath::Out;

// Price lists passed together must be of one length; anything else is answered with absent entries
// rather than read past the shorter list.
template <class... More> bool sameLength(Prices first, More... more)
{
    return ((more.size() == first.size()) && ...);
}

// Result buffers must be of the result's length.
template <class... Outs> bool fits(std::size_t length, Outs... outs)
{
    return ((outs.size() == length) && ...);
}

template <class... Outs> void fillAbsent(Outs... outs)
{
    (std::fill(outs.begin(), outs.end(), absent), ...);
}

// The window of n bars ending at the newest one exists from index n - 1 on.
inline bool hasWindow(std::size_t length, int n)
{
    return n >= 1 && length >= std::size_t(n);
}

// Branch-free selections. Which way a price moves is a coin toss to the processor's branch
// predictor; on a long history a mispredicted branch per bar costs more than the arithmetic.
// `value` must be finite (0 times infinity is not 0).
inline double when(bool condition, double value)
{
    return double(condition) * value;
}
inline double sign(bool up, bool down)
{
    return double(up) - double(down);
}
// `condition ? yes : no` on the bits, for any values: the compiler would turn a plain conditional
// on doubles back into a branch.
inline double choose(bool condition, double yes, double no)
{
    const std::uint64_t mask = std::uint64_t(0) - std::uint64_t(condition);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(yes) & mask) |
                                 (std::bit_cast<std::uint64_t>(no) & ~mask));
}

// The leading absent entries of results whose first value sits at index `first`.
template <class... Outs> void markWarmUp(std::size_t first, Outs... outs)
{
    (std::fill_n(outs.begin(), std::min(first, outs.size()), absent), ...);
}

inline double meanOfFirst(Prices values, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += values[i];
    return sum / double(n);
}

// Wilder-style averages start from the n changes of bars 1 ... n, so their first value is at n.
inline bool hasBarAfterWindow(std::size_t length, int n)
{
    return n >= 1 && length >= std::size_t(n) + 1;
}

// Wilder's smoothing, (previous * (n - 1) + value) / n, with the factors worked out once: a
// division on the loop-carried chain would make each bar wait several times as long as a product.
struct WilderSmoothing {
    explicit WilderSmoothing(int n) : keep(double(n - 1) / double(n)), share(1.0 / double(n)) {}
    double next(double previous, double value) const { return previous * keep + value * share; }
    double keep;
    double share;
};

// Working memory of a fixed size: on the stack up to Inline entries, else one heap block.
template <class T, std::size_t Inline = 256> class Scratch {
public:
    explicit Scratch(std::size_t size)
    {
        if (size <= Inline) {
            _data = _inline.data();
        } else {
            _heap = std::make_unique_for_overwrite<T[]>(size);
            _data = _heap.get();
        }
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    T &operator[](std::size_t i) { return _data[i]; }
    const T &operator[](std::size_t i) const { return _data[i]; }
    T *data() { return _data; }

private:
    std::array<T, Inline> _inline;
    std::unique_ptr<T[]> _heap;
    T *_data = nullptr;
};

// Highest high and lowest low over the window ending at a bar.
class WindowRange {
public:
    WindowRange(double highest, double lowest) : _highest(highest), _lowest(lowest) {}
    double highest() const { return _highest; }
    double lowest() const { return _lowest; }

private:
    double _highest;
    double _lowest;
};

namespace SlidingExtreme {

// Not std::max and std::min: where a NaN or zeros of both signs meet, those answer the other one.
inline double higher(double a, double b)
{
    return a > b ? a : b;
}
inline double lower(double a, double b)
{
    return a < b ? a : b;
}

// tails[k] is the extreme of values[k ... n - 1], taken backwards from the last value.
template <bool Highest> void tailsOf(const double *values, std::size_t n, double *tails)
{
    tails[n - 1] = values[n - 1];
    for (std::size_t k = n - 1; k-- > 0;)
        tails[k] = Highest ? higher(values[k], tails[k + 1]) : lower(values[k], tails[k + 1]);
}

} // namespace SlidingExtreme

// Visits every bar from n - 1 on with the window's range already including it: the highest high
// and lowest low of the last n bars, in O(1) per bar without a branch that depends on the prices
// (van Herk / Gil-Werman). The bars are cut into blocks of n from bar 0; a window ending at
// position r of its block is the tail of the previous block from r + 1 on plus the head of its own
// block up to r. The head's extremes are carried as bars arrive, the previous block's tail
// extremes are taken backwards once per block. A monotonic queue does as well on paper but
// mispredicts a branch or two per bar on real prices, which costs it a factor of five. The heads
// stay in local variables: kept in an object beside the tails, every store to a tail would send
// them through memory.
template <class Visit> void forEachWindow(Prices highs, Prices lows, int n, Visit &&visit)
{
    using namespace SlidingExtreme;
    const std::size_t length = highs.size();
    const std::size_t window = std::size_t(n);
    Scratch<double> highTails(window), lowTails(window);
    double highHead = 0, lowHead = 0;
    for (std::size_t start = 0; start < length; start += window) {
        const std::size_t end = std::min(start + window, length);
        for (std::size_t i = start; i < end; ++i) {
            const std::size_t r = i - start;
            highHead = r == 0 ? highs[i] : higher(highHead, highs[i]);
            lowHead = r == 0 ? lows[i] : lower(lowHead, lows[i]);
            if (i + 1 < window)
                continue;
            if (r + 1 == window)
                visit(i, WindowRange(highHead, lowHead));
            else
                visit(i, WindowRange(higher(highTails[r + 1], highHead),
                                     lower(lowTails[r + 1], lowHead)));
        }
        if (end - start == window) {
            tailsOf<true>(highs.data() + start, window, highTails.data());
            tailsOf<false>(lows.data() + start, window, lowTails.data());
        }
    }
}

// How many bars a running window sum is carried before it is taken afresh from the window.
inline constexpr std::size_t resumEvery = 128;

// The last bar up to i whose value differs from the one before (0 when none does): the window of n
// bars ending at i is flat when that bar lies at or before its first bar.
class LastChange {
public:
    explicit LastChange(const double *values, std::size_t last = 0) : _values(values), _last(last)
    {
    }
    void push(std::size_t i) { _last = _values[i] != _values[i - 1] ? i : _last; }
    bool becameFlat(std::size_t i, std::size_t window) const { return _last + window == i + 1; }
    bool isFlat(std::size_t i, std::size_t window) const { return _last + window <= i + 1; }

private:
    const double *_values;
    std::size_t _last;
};

// Whether any of values[1 ... count - 1] equals the value before it.
inline bool hasEqualNeighbours(const double *values, std::size_t count)
{
    std::size_t j = 1;
    bool equal = false;
#ifdef INDICATOR_KERNELS_SSE2
    __m128d any = _mm_setzero_pd();
    for (; j + 2 <= count; j += 2)
        any = _mm_or_pd(any, _mm_cmpeq_pd(_mm_loadu_pd(values + j), _mm_loadu_pd(values + j - 1)));
    equal = _mm_movemask_pd(any) != 0;
#endif
    for (; j < count; ++j)
        equal = equal || values[j] == values[j - 1];
    return equal;
}

// Results of at least this many entries are written with streaming stores. A plain store reads
// its cache line in before it writes it, which for a result past the cache is as much traffic
// again as the writing, and it pushes the inputs out of the cache that the next indicator of the
// tab reads again. A smaller result stays in the cache beside its inputs (a chart-sized one for
// its painting), and there plain stores are faster. A million bars' result (8 MiB) is past the
// share of the cache a process keeps on a shared machine: streamed, ROC and momentum on a million
// bars took half the time they took with plain stores.
inline constexpr std::size_t streamingFrom = std::size_t(1) << 19; // 4 MiB of doubles

// A step of a lane kernel on a single bar: `at(values, back)` reads the entry `back` bars before,
// `at.put` writes a result.
struct OneBar {
    using Value = double;
    std::size_t i;
    double operator()(const double *values, std::size_t back = 0) const { return values[i - back]; }
    void put(double *to, double value) const { to[i] = value; }
};

// The lane kernels take their running values afresh every `partBars` bars: no result is more than
// 63 updates from a sum taken afresh.
inline constexpr std::size_t partBars = 64;

inline void afterStreaming()
{
#ifdef INDICATOR_KERNELS_SSE2
    _mm_sfence(); // the streamed entries are seen before anything the caller writes next
#endif
}

namespace Narrow {
struct Tag {};
using Lanes = Two;
#include "widgets/chart/indicators/indicator_lane_kernels.inc"
} // namespace Narrow

#ifdef INDICATOR_KERNELS_AVX
#pragma GCC push_options
#pragma GCC target("avx")
namespace Wide {
struct Tag {};
using Lanes = Four;
#include "widgets/chart/indicators/indicator_lane_kernels.inc"
} // namespace Wide
#pragma GCC pop_options
#endif

// Calls run(tag) with the tag of the widest lanes the processor has: the lane kernels take it as
// their first argument, `means(tag, ...)`.
template <class Run> void onLanes(Run &&run)
{
#ifdef INDICATOR_KERNELS_AVX
    if (hasFourLanes())
        return run(Wide::Tag{});
#endif
    run(Narrow::Tag{});
}

// True range of bar i >= 1.
inline double trueRange(Prices highs, Prices lows, Prices closes, std::size_t i)
{
    const double previousClose = closes[i - 1];
    return std::max({highs[i] - lows[i], std::abs(highs[i] - previousClose),
                     std::abs(lows[i] - previousClose)});
}

// Wilder's average true range as a running value; calls visit(i, atr) from bar n on.
template <class Visit>
void wilderAtr(Prices highs, Prices lows, Prices closes, int n, Visit &&visit)
{
    const std::size_t length = highs.size();
    const std::size_t window = std::size_t(n);
    const WilderSmoothing smoothing(n);
    double sum = 0;
    for (std::size_t i = 1; i <= window; ++i)
        sum += trueRange(highs, lows, closes, i);
    double atr = sum / double(n);
    visit(window, atr);
    for (std::size_t i = window + 1; i < length; ++i) {
        atr = smoothing.next(atr, trueRange(highs, lows, closes, i));
        visit(i, atr);
    }
}

} // namespace IndicatorKernels
