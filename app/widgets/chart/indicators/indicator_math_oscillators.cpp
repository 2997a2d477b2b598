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

// close i against close i - n, for roc and momentum. The warm-up is marked apart and `compare`
// selects rather than branches, so that the loop is vectorised.
template <class Compare> void againstEarlier(Prices closes, int n, Out out, Compare &&compare)
{
    const std::size_t length = closes.size();
    if (!fits(length, out) || n < 1 || length <= std::size_t(n))
        return fillAbsent(out);
    const std::size_t lag = std::size_t(n);
    markWarmUp(lag, out);
    const double *now = closes.data() + lag;
    const double *earlier = closes.data();
    double *to = out.data() + lag;
    const std::size_t count = length - lag;
    for (std::size_t i = 0; i < count; ++i)
        to[i] = compare(now[i], earlier[i]);
}

// Sums over a window buffer with four partial sums: a single one would wait for each addition.
double sumOf(const double *values, std::size_t count)
{
    double a = 0, b = 0, c = 0, d = 0;
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        a += values[j];
        b += values[j + 1];
        c += values[j + 2];
        d += values[j + 3];
    }
    for (; j < count; ++j)
        a += values[j];
    return (a + b) + (c + d);
}

// The sum of |value - around| over a window buffer, in four partial sums: a single one would wait
// for each addition.
double absDeviationSum(const double *values, std::size_t count, double around)
{
    double a = 0, b = 0, c = 0, d = 0;
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        a += std::abs(values[j] - around);
        b += std::abs(values[j + 1] - around);
        c += std::abs(values[j + 2] - around);
        d += std::abs(values[j + 3] - around);
    }
    for (; j < count; ++j)
        a += std::abs(values[j] - around);
    return (a + b) + (c + d);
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
    const double count = double(n);
    const double share = 1.0 / count;
    constexpr std::size_t shortWindow = 8;
    markWarmUp(window - 1, out);
    // The window's typical prices are kept in a ring, their sum is carried relative to a
    // reference price and taken afresh on the schedule of the deviation kernels: a plain running
    // sum would carry an error of the order of the price level, large against the mean deviation
    // of a calm market.
    Scratch<double> typical(window);
    auto typicalPrice = [&](std::size_t i) { return (highs[i] + lows[i] + closes[i]) / 3; };
    double reference = 0;
    double sum = 0; // of the window's typical prices less the reference
    auto resum = [&] {
        reference = typical[0];
        sum = 0;
        for (std::size_t j = 0; j < window; ++j)
            sum += typical[j] - reference;
    };
    std::size_t slot = 0;
    std::size_t lastChange = 0; // the last bar whose typical price differs from the one before
    double previous = 0;
    for (std::size_t i = 0; i < window; ++i) {
        const double tp = typicalPrice(i);
        lastChange = i > 0 && tp != previous ? i : lastChange;
        typical[i] = tp;
        previous = tp;
    }
    resum();
    std::size_t nextResum = window - 1 + resumEvery;
    for (std::size_t i = window - 1; i < length; ++i) {
        if (i >= window) {
            const double tp = typicalPrice(i);
            lastChange = tp != previous ? i : lastChange;
            const double leaving = typical[slot];
            typical[slot] = tp;
            previous = tp;
            slot = slot + 1 == window ? 0 : slot + 1;
            if (i == nextResum) {
                resum();
                nextResum = i + resumEvery;
            } else {
                sum += tp - leaving;
            }
        }
        // A window of one typical price has no deviation, even when the rounding of its average
        // leaves a trace that would turn 0 / 0 into -66.7 or 66.7.
        if (lastChange + window <= i + 1) {
            out[i] = 0.0;
            continue;
        }
        // A short window is summed afresh, which costs no more than carrying its sum: its mean
        // deviation is small enough that a unit in the last place of the average would show.
        const double average =
            window <= shortWindow ? sumOf(typical.data(), window) / count : reference + sum * share;
        const double meanDeviation = absDeviationSum(typical.data(), window, average) * share;
        out[i] = meanDeviation == 0 ? 0.0 : (previous - average) / (0.015 * meanDeviation);
    }
}

void IndicatorMath::roc(Prices closes, int n, Out out)
{
    againstEarlier(closes, n, out, [](double close, double earlier) {
        const bool zero = earlier == 0;
        const double ratio = 100 * (close - earlier) / (zero ? 1.0 : earlier);
        return zero ? 0.0 : ratio;
    });
}

void IndicatorMath::momentum(Prices closes, int n, Out out)
{
    againstEarlier(closes, n, out, [](double close, double earlier) { return close - earlier; });
}

void IndicatorMath::awesomeOsc(Prices highs, Prices lows, Out out)
{
    constexpr std::size_t fast = 5, slow = 34;
    const std::size_t length = highs.size();
    if (!fits(length, out) || !sameLength(highs, lows) || length < slow)
        return fillAbsent(out);
    auto median = [&](std::size_t i) { return (highs[i] + lows[i]) / 2; };
    markWarmUp(slow - 1, out);
    double fastSum = 0;
    double slowSum = 0;
    for (std::size_t i = 0; i < slow; ++i) {
        slowSum += median(i);
        if (i >= slow - fast)
            fastSum += median(i);
    }
    constexpr double fastShare = 1.0 / fast, slowShare = 1.0 / slow;
    out[slow - 1] = fastSum * fastShare - slowSum * slowShare;
    for (std::size_t i = slow; i < length; ++i) {
        const double m = median(i);
        fastSum += m - median(i - fast);
        slowSum += m - median(i - slow);
        out[i] = fastSum * fastShare - slowSum * slowShare;
    }
}
