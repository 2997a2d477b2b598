// Oscillators of the sub-chart pane: rsi, macd, stoch, kdj, williamsR, cci, roc, momentum,
// awesomeOsc.
#include "widgets/chart/indicators/indicator_kernels.h"

#include <cmath>

using namespace IndicatorKernels;

namespace {

// 100 - 100 / (1 + gain / loss) with one division in place of two.
double relativeStrength(double averageGain, double averageLoss)
{
    return averageLoss == 0 ? 100.0 : 100 * averageGain / (averageGain + averageLoss);
}

// %K of the window at bar i: where the close lies between the lowest low and the highest high.
double rawStochastic(const WindowRange &range, double close)
{
    const double highest = range.highest();
    const double lowest = range.lowest();
    return highest == lowest ? 50.0 : 100 * (close - lowest) / (highest - lowest);
}

// close i against close i - n, for roc and momentum: run(lanes, closes, length, lag, out).
template <class Run> void againstEarlier(Prices closes, int n, Out out, Run run)
{
    const std::size_t length = closes.size();
    if (!fits(length, out) || n < 1 || length <= std::size_t(n))
        return fillAbsent(out);
    const std::size_t lag = std::size_t(n);
    markWarmUp(lag, out);
    onLanes([&](auto lanes) { run(lanes, closes.data(), length, lag, out.data()); });
}

// The sum of |value - around| over a window buffer, in partial sums: a single one would wait for
// each addition.
double absDeviationSum(const double *values, std::size_t count, double around)
{
    std::size_t j = 0;
    double sum = 0;
#ifdef INDICATOR_KERNELS_SSE2
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fff'ffff'ffff'ffff));
    const __m128d centre = _mm_set1_pd(around);
    __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
    for (; j + 4 <= count; j += 4) {
        a = _mm_add_pd(a, _mm_and_pd(_mm_sub_pd(_mm_loadu_pd(values + j), centre), magnitude));
        b = _mm_add_pd(b, _mm_and_pd(_mm_sub_pd(_mm_loadu_pd(values + j + 2), centre), magnitude));
    }
    a = _mm_add_pd(a, b);
    sum = _mm_cvtsd_f64(a) + _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
#endif
    for (; j < count; ++j)
        sum += std::abs(values[j] - around);
    return sum;
}

} // namespace

void IndicatorMath::rsi(Prices closes, int n, Out out)
{
    const std::size_t length = closes.size();
    if (!fits(length, out) || !hasBarAfterWindow(length, n))
        return fillAbsent(out);
    const std::size_t first = std::size_t(n);
    const double count = double(n);
    const WilderSmoothing smoothing(n);
    markWarmUp(first, out);
    double gains = 0;
    double losses = 0;
    for (std::size_t j = 1; j <= first; ++j) {
        const double change = closes[j] - closes[j - 1];
        if (change > 0)
            gains += change;
        else
            losses -= change;
    }
    double averageGain = gains / count;
    double averageLoss = losses / count;
    out[first] = relativeStrength(averageGain, averageLoss);
    for (std::size_t i = first + 1; i < length; ++i) {
        const double change = closes[i] - closes[i - 1];
        averageGain = smoothing.next(averageGain, change > 0 ? change : 0.0);
        averageLoss = smoothing.next(averageLoss, change < 0 ? -change : 0.0);
        out[i] = relativeStrength(averageGain, averageLoss);
    }
}

void IndicatorMath::macd(Prices closes, MacdOut out)
{
    constexpr std::size_t fast = 12, slow = 26, signalLength = 9;
    constexpr std::size_t firstMacd = slow - 1;
    constexpr std::size_t firstSignal = firstMacd + signalLength - 1;
    const std::size_t length = closes.size();
    if (!fits(length, out.macd, out.signal, out.histogram))
        return fillAbsent(out.macd, out.signal, out.histogram);
    markWarmUp(firstMacd, out.macd);
    markWarmUp(firstSignal, out.signal, out.histogram);
    if (length < slow)
        return;

    const double kFast = 2.0 / (fast + 1.0), keepFast = 1.0 - kFast;
    const double kSlow = 2.0 / (slow + 1.0), keepSlow = 1.0 - kSlow;
    double emaFast = meanOfFirst(closes, fast);
    for (std::size_t i = fast; i < slow; ++i)
        emaFast = closes[i] * kFast + emaFast * keepFast;
    double emaSlow = meanOfFirst(closes, slow);
    out.macd[firstMacd] = emaFast - emaSlow;
    double signalSum = out.macd[firstMacd];
    double signal = absent;
    for (std::size_t i = slow; i < length; ++i) {
        emaFast = closes[i] * kFast + emaFast * keepFast;
        emaSlow = closes[i] * kSlow + emaSlow * keepSlow;
        const double line = emaFast - emaSlow;
        out.macd[i] = line;
        if (i < firstSignal) {
            signalSum += line;
            continue;
        }
        signal = i == firstSignal ? (signalSum + line) / double(signalLength)
                                  : line * 0.2 + signal * 0.8;
        out.signal[i] = signal;
        out.histogram[i] = 2 * (line - signal); // twice the difference, as our users expect
    }
}

void IndicatorMath::stoch(Prices highs, Prices lows, Prices closes, int n, StochasticOut out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out.k, out.d) || !sameLength(highs, lows, closes) || !hasWindow(length, n))
        return fillAbsent(out.k, out.d);
    const std::size_t first = std::size_t(n) - 1;
    markWarmUp(first, out.k);
    markWarmUp(first + 2, out.d);
    forEachWindow(highs, lows, n, [&](std::size_t i, const WindowRange &range) {
        out.k[i] = rawStochastic(range, closes[i]);
        if (i >= first + 2)
            out.d[i] = (out.k[i - 2] + out.k[i - 1] + out.k[i]) / 3;
    });
}

void IndicatorMath::kdj(Prices highs, Prices lows, Prices closes, int n, KdjOut out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out.k, out.d, out.j) || !sameLength(highs, lows, closes) ||
        !hasWindow(length, n))
        return fillAbsent(out.k, out.d, out.j);
    markWarmUp(std::size_t(n) - 1, out.k, out.d, out.j);
    // (2 * previous + value) / 3 as a step a third of the way: a product rather than a division
    // on the chain, and a value that stays put stays exactly where it is.
    constexpr double third = 1.0 / 3;
    double k = 50;
    double d = 50;
    forEachWindow(highs, lows, n, [&](std::size_t i, const WindowRange &range) {
        k += (rawStochastic(range, closes[i]) - k) * third;
        d += (k - d) * third;
        out.k[i] = k;
        out.d[i] = d;
        out.j[i] = 3 * k - 2 * d;
    });
}

void IndicatorMath::williamsR(Prices highs, Prices lows, Prices closes, int n, Out out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out) || !sameLength(highs, lows, closes) || !hasWindow(length, n))
        return fillAbsent(out);
    markWarmUp(std::size_t(n) - 1, out);
    forEachWindow(highs, lows, n, [&](std::size_t i, const WindowRange &range) {
        const double highest = range.highest();
        const double lowest = range.lowest();
        out[i] = highest == lowest ? -50.0 : -100 * (highest - closes[i]) / (highest - lowest);
    });
}

void IndicatorMath::cci(Prices highs, Prices lows, Prices closes, int n, Out out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out) || !sameLength(highs, lows, closes) || !hasWindow(length, n))
        return fillAbsent(out);
    const std::size_t window = std::size_t(n);
    const double share = 1.0 / double(n);
    markWarmUp(window - 1, out);
    auto typicalPrice = [&](std::size_t i) { return (highs[i] + lows[i] + closes[i]) / 3; };
    // The bars are taken in blocks of up to `resumEvery` windows: the typical prices of a block's
    // windows are worked out first, as offsets from the price of its first bar, and the window sum
    // is taken afresh at each block and carried within it. An offset from a nearby price is exact,
    // so the mean and the deviations from it are worked out at the size of the window's spread
    // instead of being rounded at the price level, which is large against the mean deviation of a
    // calm market. Written a block ahead, the offsets are read back long after they were stored.
    const std::size_t span = window - 1 + resumEvery;
    Scratch<double> typical(span);
    Scratch<double> offsets(span);
    std::size_t lastChange = 0; // the last bar whose typical price differs from the one before
    for (std::size_t i = 1; i < window; ++i)
        lastChange = typicalPrice(i) != typicalPrice(i - 1) ? i : lastChange;
    for (std::size_t first = window - 1; first < length; first += resumEvery) {
        const std::size_t count = std::min(resumEvery, length - first);
        const std::size_t from = first + 1 - window;
        for (std::size_t j = 0; j < window - 1 + count; ++j)
            typical[j] = typicalPrice(from + j);
        const double reference = typical[window - 1];
        for (std::size_t j = 0; j < window - 1 + count; ++j)
            offsets[j] = typical[j] - reference;
        double sum = 0; // of the window's offsets
        for (std::size_t j = 0; j < window; ++j)
            sum += offsets[j];
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = first + k;
            const std::size_t newest = window - 1 + k;
            if (k > 0)
                sum += offsets[newest] - offsets[k - 1];
            if (i >= window) {
                const double before = newest > 0 ? typical[newest - 1] : typicalPrice(i - 1);
                lastChange = typical[newest] != before ? i : lastChange;
            }
            // A window of one typical price has no deviation, even when the rounding of its
            // average leaves a trace that would turn 0 / 0 into -66.7 or 66.7.
            if (lastChange + window <= i + 1) {
                out[i] = 0.0;
                continue;
            }
            const double mean = sum * share;
            const double meanDeviation = absDeviationSum(offsets.data() + k, window, mean) * share;
            out[i] = meanDeviation == 0 ? 0.0 : (offsets[newest] - mean) / (0.015 * meanDeviation);
        }
    }
}

void IndicatorMath::roc(Prices closes, int n, Out out)
{
    againstEarlier(closes, n, out, [](auto... arguments) { ratesOfChange(arguments...); });
}

void IndicatorMath::momentum(Prices closes, int n, Out out)
{
    againstEarlier(closes, n, out, [](auto... arguments) { changes(arguments...); });
}

void IndicatorMath::awesomeOsc(Prices highs, Prices lows, Out out)
{
    constexpr std::size_t slow = 34;
    const std::size_t length = highs.size();
    if (!fits(length, out) || !sameLength(highs, lows) || length < slow)
        return fillAbsent(out);
    markWarmUp(slow - 1, out);
    onLanes([&](auto lanes) { awesome(lanes, highs.data(), lows.data(), length, out.data()); });
}
