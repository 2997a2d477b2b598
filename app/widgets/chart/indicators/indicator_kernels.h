// Building blocks shared by the indicator computations: window buffers that stay on the stack for
// ordinary periods, sliding window extremes and the running deviation of a window. Internal to
// indicator_math_*.cpp.
#pragma once

#include "widgets/chart/indicators/indicator_math.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

// x86-64 has SSE2 throughout; elsewhere the kernels take their plain loops.
#if defined(__SSE2__) || defined(_M_X64)
#define INDICATOR_KERNELS_SSE2 1
#include <emmintrin.h>
#endif

namespace IndicatorKernels {

using Prices = IndicatorMath::Prices;
using Out = IndicatorMath::Out;
using IndicatorSeries::absent;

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

// Visits every bar from n - 1 on with the window's range already including it.
template <class Visit> void forEachWindow(Prices highs, Prices lows, int n, Visit &&visit);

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

// The highest (or lowest) of the last n values of a price list, in O(1) per bar without a branch
// that depends on the prices (van Herk / Gil-Werman). The bars are cut into blocks of n from bar 0;
// a window ending at position r of its block is the tail of the previous block from r + 1 on plus
// the head of its own block up to r. The head's extreme is carried as bars arrive, the previous
// block's tail extremes are taken backwards once per block. A monotonic queue does as well on
// paper but mispredicts a branch or two per bar on real prices, which costs it a factor of five.
template <bool Highest> class SlidingExtreme {
public:
    SlidingExtreme(Prices values, int n) : _values(values), _n(std::size_t(n)), _tails(_n + 1)
    {
        _tails[_n] = Highest ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
    }

    // Takes in bar i; bars arrive as 0, 1, 2, ...
    void push(std::size_t i)
    {
        const double value = _values[i];
        _head = _position == 0 ? value : _better(_head, value);
        if (_position + 1 == _n) {
            _tails[_n - 1] = value;
            for (std::size_t k = _n - 1; k-- > 0;)
                _tails[k] = _better(_values[i + 1 - _n + k], _tails[k + 1]);
        }
        _current = _position;
        _position = _position + 1 == _n ? 0 : _position + 1;
    }

    // The extreme of the window ending at the last bar pushed, once n bars have been pushed.
    double value() const
    {
        return _current + 1 == _n ? _head : _better(_tails[_current + 1], _head);
    }

private:
    static double _better(double a, double b)
    {
        return Highest ? (a > b ? a : b) : (a < b ? a : b);
    }

    Prices _values;
    std::size_t _n;
    Scratch<double> _tails;    // extremes of the previous block from each position to its end
    double _head = 0;          // extreme of the current block so far
    std::size_t _position = 0; // where the next bar falls in its block
    std::size_t _current = 0;  // where the last bar fell
};

// Highest high and lowest low over the last n bars.
class WindowRange {
public:
    WindowRange(Prices highs, Prices lows, int n) : _highest(highs, n), _lowest(lows, n) {}
    void push(std::size_t i)
    {
        _highest.push(i);
        _lowest.push(i);
    }
    double highest() const { return _highest.value(); }
    double lowest() const { return _lowest.value(); }

private:
    SlidingExtreme<true> _highest;
    SlidingExtreme<false> _lowest;
};

template <class Visit> void forEachWindow(Prices highs, Prices lows, int n, Visit &&visit)
{
    WindowRange range(highs, lows, n);
    const std::size_t first = std::size_t(n) - 1;
    for (std::size_t i = 0; i < first; ++i)
        range.push(i);
    for (std::size_t i = first; i < highs.size(); ++i) {
        range.push(i);
        visit(i, range);
    }
}

// How many bars a running window sum is carried before it is taken afresh from the window.
inline constexpr std::size_t resumEvery = 128;

// The sum of a sliding window of values taken relative to a reference value inside the window,
// for the running sums of the deviation kernels. Relative to the reference the values are of the
// size of the window's spread, so each update rounds in the last place of the spread rather than
// of the price level, which is large against a small deviation (a calm market). Taken afresh every
// `resumEvery` bars, the sum carries the rounding of at most that many updates.
class WindowSum {
public:
    WindowSum(const double *values, std::size_t window)
        : _values(values), _window(window), _share(1.0 / double(window))
    {
    }

    // Takes the sum afresh from the window ending at bar `last`.
    void resum(std::size_t last)
    {
        _reference = _values[last];
        double sum = 0;
        for (std::size_t j = last + 1 - _window; j <= last; ++j)
            sum += _values[j] - _reference;
        _sum = sum;
    }
    // Moves the window on to end at bar i; answers the change of the sum.
    double slide(std::size_t i)
    {
        const double change = _values[i] - _values[i - _window];
        _sum += change;
        return change;
    }
    double reference() const { return _reference; }
    double sum() const { return _sum; }                 // relative to the reference
    double meanOffset() const { return _sum * _share; } // the mean less the reference
    double mean() const { return _reference + meanOffset(); }
    double share() const { return _share; }

private:
    const double *_values;
    std::size_t _window;
    double _share;
    double _reference = 0;
    double _sum = 0;
};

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

// The population standard deviation of a window from its sum of squared differences.
inline double deviationOf(double squares, double share)
{
    return std::sqrt(std::max(squares, 0.0) * share); // rounding may leave a flat window below 0
}

// deviationOf for `count` windows at once. A square root takes as long for two lanes as for one,
// and it is the better part of a deviation kernel's time.
inline void deviationsOf(const double *squares, std::size_t count, double share, double *to)
{
    std::size_t k = 0;
#ifdef INDICATOR_KERNELS_SSE2
    const __m128d zero = _mm_setzero_pd();
    const __m128d factor = _mm_set1_pd(share);
    for (; k + 2 <= count; k += 2) {
        // max(0, x) keeps a NaN as std::max(x, 0.0) does
        const __m128d squared = _mm_max_pd(zero, _mm_loadu_pd(squares + k));
        _mm_storeu_pd(to + k, _mm_sqrt_pd(_mm_mul_pd(squared, factor)));
    }
#endif
    for (; k < count; ++k)
        to[k] = deviationOf(squares[k], share);
}

// Calls finish(first, count, means, deviations) for the full windows of n values in blocks of up
// to `resumEvery` bars from bar `first` on, with each window's mean and population standard
// deviation. The results are finished a block at a time so that the square roots and divisions
// that turn them into results are vectorised.
//
// The sum of squared differences is carried from window to window (Welford's update for a value
// that leaves and one that enters), relative to the reference of the window sum. Each update adds
// a rounding error of a few units in the last place of the squared spread; both sums are taken
// afresh at the start of each block, so no result is more than 127 updates from an exact sum:
// about 1e-13 of the squared spread, within 1e-10 of the deviation unless the spread shrinks a
// thousandfold within a block. A window that has just become flat is summed afresh too, so it
// gives a deviation of 0 rather than rounding noise.
// The sum of squared differences around the mean of the window ending at `last`, from its sum.
inline double squaresAround(const double *v, std::size_t window, std::size_t last,
                            const WindowSum &sum)
{
    const double around = sum.meanOffset();
    double squares = 0;
    for (std::size_t j = last + 1 - window; j <= last; ++j) {
        const double d = (v[j] - sum.reference()) - around;
        squares += d * d;
    }
    return squares;
}

#ifdef INDICATOR_KERNELS_SSE2
// The means and deviations of the block of `resumEvery` windows from bar `first` on in two lanes,
// its first half in one and its second half in the other, each taken afresh at its first window
// and carried as the scalar path carries it: the two carried sums share the instructions, and the
// square roots, off the carried sums, are taken while the next windows are being carried. For
// blocks in which no window becomes flat (the scalar path sums such a window afresh).
inline void twoLaneBlock(const double *v, std::size_t window, std::size_t first, double *means,
                         double *deviations)
{
    constexpr std::size_t half = resumEvery / 2;
    double references[2], sums[2], squares[2];
    double share = 0;
    for (std::size_t lane = 0; lane < 2; ++lane) {
        const std::size_t last = first + lane * half;
        WindowSum sum(v, window);
        sum.resum(last);
        share = sum.share();
        references[lane] = sum.reference();
        sums[lane] = sum.sum();
        squares[lane] = squaresAround(v, window, last, sum);
        means[lane * half] = sum.mean();
        deviations[lane * half] = deviationOf(squares[lane], share);
    }
    const __m128d reference = _mm_loadu_pd(references);
    const __m128d factor = _mm_set1_pd(share);
    __m128d sum = _mm_loadu_pd(sums);
    __m128d squared = _mm_loadu_pd(squares);
    const __m128d zero = _mm_setzero_pd();
    for (std::size_t k = 1; k < half; ++k) {
        const std::size_t i = first + k;
        const __m128d entering = _mm_set_pd(v[i + half], v[i]);
        const __m128d leaving = _mm_set_pd(v[i + half - window], v[i - window]);
        const __m128d oldMean = _mm_mul_pd(sum, factor);
        const __m128d change = _mm_sub_pd(entering, leaving);
        sum = _mm_add_pd(sum, change);
        const __m128d newMean = _mm_mul_pd(sum, factor);
        const __m128d toNew = _mm_sub_pd(_mm_sub_pd(entering, reference), newMean);
        const __m128d toOld = _mm_sub_pd(_mm_sub_pd(leaving, reference), oldMean);
        squared = _mm_add_pd(squared, _mm_mul_pd(change, _mm_add_pd(toNew, toOld)));
        const __m128d mean = _mm_add_pd(reference, newMean);
        _mm_storel_pd(means + k, mean);
        _mm_storeh_pd(means + half + k, mean);
        const __m128d deviation = _mm_sqrt_pd(_mm_mul_pd(_mm_max_pd(zero, squared), factor));
        _mm_storel_pd(deviations + k, deviation);
        _mm_storeh_pd(deviations + half + k, deviation);
    }
}
#endif

template <class Finish> void slidingDeviation(Prices values, int n, Finish &&finish)
{
    const std::size_t length = values.size();
    const std::size_t window = std::size_t(n);
    const double *v = values.data();
    WindowSum sum(v, window);
    LastChange lastChange(v);
    double squares = 0;
    double means[resumEvery];
    double squaresOf[resumEvery];
    double deviations[resumEvery];

    auto resum = [&](std::size_t last) {
        sum.resum(last);
        squares = squaresAround(v, window, last, sum);
    };
    // Whether a window of the block from bar `first` becomes flat; takes the block's bars in.
    // Without two equal neighbours in the block's reach none does, and the last bar is the last
    // change.
    auto takeIn = [&](std::size_t first, std::size_t count) {
        if (!hasEqualNeighbours(v + first + 1 - window, window - 1 + count)) {
            lastChange = LastChange(v, first + count - 1);
            return false;
        }
        bool flat = false;
        if (first >= window) // the first window's bars were taken in before
            lastChange.push(first);
        for (std::size_t i = first + 1; i < first + count; ++i) {
            lastChange.push(i);
            flat = flat || lastChange.becameFlat(i, window);
        }
        return flat;
    };

    for (std::size_t i = 1; i < window; ++i)
        lastChange.push(i);
    for (std::size_t first = window - 1; first < length; first += resumEvery) {
        const std::size_t count = std::min(resumEvery, length - first);
#ifdef INDICATOR_KERNELS_SSE2
        const LastChange before = lastChange;
        if (count == resumEvery && window > 1 && !takeIn(first, count)) {
            twoLaneBlock(v, window, first, means, deviations);
            finish(first, count, static_cast<const double *>(means),
                   static_cast<const double *>(deviations));
            continue;
        }
        lastChange = before;
#endif
        resum(first);
        means[0] = sum.mean();
        squaresOf[0] = squares;
        if (first >= window)
            lastChange.push(first);
        for (std::size_t k = 1; k < count; ++k) {
            const std::size_t i = first + k;
            lastChange.push(i);
            if (lastChange.becameFlat(i, window)) {
                resum(i);
            } else {
                const double oldMean = sum.meanOffset();
                const double change = sum.slide(i);
                const double newMean = sum.meanOffset();
                const double toNew = (v[i] - sum.reference()) - newMean;
                const double toOld = (v[i - window] - sum.reference()) - oldMean;
                squares += change * (toNew + toOld);
            }
            means[k] = sum.mean();
            squaresOf[k] = squares;
        }
        deviationsOf(squaresOf, count, sum.share(), deviations);
        finish(first, count, static_cast<const double *>(means),
               static_cast<const double *>(deviations));
    }
}

// Results of at least this many entries are written with streaming stores. A plain store reads
// its cache line in before it writes it, which for a result past the cache is as much traffic
// again as the writing. A smaller result stays in the cache beside its inputs (a chart-sized one
// for its painting), and there plain stores are faster: measured on a million bars, streaming
// made momentum a third slower.
inline constexpr std::size_t streamingFrom = std::size_t(1) << 21; // 16 MiB of doubles

// to[i] = pair(now[i], earlier[i]) for i < count, two entries at a time; `one` gives single
// entries and must compute what `pair` computes.
template <class Pair, class One>
void mapTwo(const double *now, const double *earlier, double *to, std::size_t count, Pair &&pair,
            One &&one)
{
    std::size_t i = 0;
#ifdef INDICATOR_KERNELS_SSE2
    auto at = [&](std::size_t j) { return pair(_mm_loadu_pd(now + j), _mm_loadu_pd(earlier + j)); };
    if (count >= streamingFrom) {
        if (reinterpret_cast<std::uintptr_t>(to) % 16 != 0) { // streaming stores are aligned
            to[0] = one(now[0], earlier[0]);
            i = 1;
        }
        for (; i + 2 <= count; i += 2)
            _mm_stream_pd(to + i, at(i));
        _mm_sfence(); // the streamed entries are seen before anything the caller writes next
    } else {
        for (; i + 2 <= count; i += 2)
            _mm_storeu_pd(to + i, at(i));
    }
#endif
    for (; i < count; ++i)
        to[i] = one(now[i], earlier[i]);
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
