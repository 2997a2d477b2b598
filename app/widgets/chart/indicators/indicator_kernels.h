// Building blocks shared by the indicator computations: window buffers that stay on the stack for
// ordinary periods, sliding window extremes and the running deviation of a window. Internal to
// indicator_math_*.cpp.
#pragma once

#include "widgets/chart/indicators/indicator_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

namespace IndicatorKernels {

using Prices = IndicatorMath::Prices;
using IndicatorSeries::absent;

inline Series absentSeries(std::size_t length)
{
    return Series(length, absent);
}

// Price lists passed together must be of one length; anything else is answered with absent entries
// rather than read past the shorter list.
template <class... More> bool sameLength(Prices first, More... more)
{
    return ((more.size() == first.size()) && ...);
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

// The leading absent entries of a result whose first value sits at index `first`.
inline void markWarmUp(Series &out, std::size_t first)
{
    std::fill(out.begin(), out.begin() + std::ptrdiff_t(std::min(first, out.size())), absent);
}

// A result whose first `first` entries are absent and whose others are left for the caller to set.
inline Series warmingUp(std::size_t length, std::size_t first)
{
    Series out(length);
    markWarmUp(out, first);
    return out;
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

// Calls visit(i, mean, deviation) for every full window of n values, where mean is the running sum
// divided by n and deviation the population standard deviation around it.
//
// The sum of squared differences is carried from window to window (Welford's update for a value
// that leaves and one that enters). Each update may add a rounding error of the order of the price
// level times the change, which is large against a small deviation (a calm market, a flat stretch),
// so a bound of the accumulated error is kept, and the sum is taken afresh from the window whenever
// that bound exceeds 1e-10 of it. On ordinary prices that is every few hundred bars; a flat window
// thereby gives a deviation of (nearly) 0 rather than rounding noise.
template <class Visit> void slidingDeviation(Prices values, int n, Visit &&visit)
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    constexpr double tolerance = 1e-10;
    const std::size_t length = values.size();
    const std::size_t window = std::size_t(n);
    const double count = double(n);

    auto squaresAround = [&](std::size_t last, double mean) {
        double squares = 0;
        for (std::size_t j = last + 1 - window; j <= last; ++j) {
            const double d = values[j] - mean;
            squares += d * d;
        }
        return squares;
    };

    double sum = 0;
    for (std::size_t i = 0; i < window; ++i)
        sum += values[i];
    double mean = sum / count;
    double squares = squaresAround(window - 1, mean);
    double drift = 0;
    visit(window - 1, mean, std::sqrt(squares / count));

    for (std::size_t i = window; i < length; ++i) {
        const double incoming = values[i];
        const double outgoing = values[i - window];
        const double change = incoming - outgoing;
        sum += change;
        const double newMean = sum / count;
        const double toNew = incoming - newMean;
        const double toOld = outgoing - mean;
        squares += change * (toNew + toOld);
        drift += 2 * eps *
                 (std::abs(change) * (std::abs(toNew) + std::abs(toOld) + 2 * std::abs(incoming) +
                                      2 * std::abs(outgoing)) +
                  std::abs(squares));
        if (drift > tolerance * squares) {
            squares = squaresAround(i, newMean);
            drift = 0;
        }
        mean = newMean;
        visit(i, mean, std::sqrt(squares / count));
    }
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
    double sum = 0;
    for (std::size_t i = 1; i <= window; ++i)
        sum += trueRange(highs, lows, closes, i);
    double atr = sum / double(n);
    visit(window, atr);
    for (std::size_t i = window + 1; i < length; ++i) {
        atr = (atr * double(n - 1) + trueRange(highs, lows, closes, i)) / double(n);
        visit(i, atr);
    }
}

} // namespace IndicatorKernels
