// Oscillators of the sub-chart pane: rsi, macd, stoch, kdj, williamsR, cci, roc, momentum,
// awesomeOsc.
#include "widgets/chart/indicators/indicator_kernels.h"

#include <cmath>

using namespace IndicatorKernels;

namespace {

double relativeStrength(double averageGain, double averageLoss)
{
    return averageLoss == 0 ? 100.0 : 100 - 100 / (1 + averageGain / averageLoss);
}

// %K of the window at bar i: where the close lies between the lowest low and the highest high.
double rawStochastic(const WindowRange &range, double close)
{
    const double highest = range.highest();
    const double lowest = range.lowest();
    return highest == lowest ? 50.0 : 100 * (close - lowest) / (highest - lowest);
}

// close i against close i - n, for roc and momentum.
template <class Compare> Series againstEarlier(Prices closes, int n, Compare &&compare)
{
    const std::size_t length = closes.size();
    if (n < 1 || length <= std::size_t(n))
        return absentSeries(length);
    const std::size_t lag = std::size_t(n);
    Series out = warmingUp(length, lag);
    for (std::size_t i = lag; i < length; ++i)
        out[i] = compare(closes[i], closes[i - lag]);
    return out;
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

Series IndicatorMath::rsi(Prices closes, int n)
{
    const std::size_t length = closes.size();
    if (!hasBarAfterWindow(length, n))
        return absentSeries(length);
    const std::size_t first = std::size_t(n);
    const double count = double(n);
    const double keep = double(n - 1);
    Series out = warmingUp(length, first);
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
        averageGain = (averageGain * keep + (change > 0 ? change : 0.0)) / count;
        averageLoss = (averageLoss * keep + (change < 0 ? -change : 0.0)) / count;
        out[i] = relativeStrength(averageGain, averageLoss);
    }
    return out;
}

IndicatorMath::Macd IndicatorMath::macd(Prices closes)
{
    constexpr std::size_t fast = 12, slow = 26, signalLength = 9;
    constexpr std::size_t firstMacd = slow - 1;
    constexpr std::size_t firstSignal = firstMacd + signalLength - 1;
    const std::size_t length = closes.size();
    Macd result{warmingUp(length, firstMacd), warmingUp(length, firstSignal),
                warmingUp(length, firstSignal)};
    if (length < slow)
        return result;

    const double kFast = 2.0 / (fast + 1.0), keepFast = 1.0 - kFast;
    const double kSlow = 2.0 / (slow + 1.0), keepSlow = 1.0 - kSlow;
    double emaFast = meanOfFirst(closes, fast);
    for (std::size_t i = fast; i < slow; ++i)
        emaFast = closes[i] * kFast + emaFast * keepFast;
    double emaSlow = meanOfFirst(closes, slow);
    result.macd[firstMacd] = emaFast - emaSlow;
    double signalSum = result.macd[firstMacd];
    double signal = absent;
    for (std::size_t i = slow; i < length; ++i) {
        emaFast = closes[i] * kFast + emaFast * keepFast;
        emaSlow = closes[i] * kSlow + emaSlow * keepSlow;
        const double line = emaFast - emaSlow;
        result.macd[i] = line;
        if (i < firstSignal) {
            signalSum += line;
            continue;
        }
        signal = i == firstSignal ? (signalSum + line) / double(signalLength)
                                  : line * 0.2 + signal * 0.8;
        result.signal[i] = signal;
        result.histogram[i] = 2 * (line - signal); // twice the difference, as our users expect
    }
    return result;
}

IndicatorMath::Stochastic IndicatorMath::stoch(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows, closes) || !hasWindow(length, n))
        return {absentSeries(length), absentSeries(length)};
    const std::size_t first = std::size_t(n) - 1;
    Stochastic result{warmingUp(length, first), warmingUp(length, first + 2)};
    forEachWindow(highs, lows, n, [&](std::size_t i, const WindowRange &range) {
        result.k[i] = rawStochastic(range, closes[i]);
        if (i >= first + 2)
            result.d[i] = (result.k[i - 2] + result.k[i - 1] + result.k[i]) / 3;
    });
    return result;
}

IndicatorMath::Kdj IndicatorMath::kdj(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows, closes) || !hasWindow(length, n))
        return {absentSeries(length), absentSeries(length), absentSeries(length)};
    const std::size_t first = std::size_t(n) - 1;
    Kdj result{warmingUp(length, first), warmingUp(length, first), warmingUp(length, first)};
    double k = 50;
    double d = 50;
    forEachWindow(highs, lows, n, [&](std::size_t i, const WindowRange &range) {
        k = (2 * k + rawStochastic(range, closes[i])) / 3;
        d = (2 * d + k) / 3;
        result.k[i] = k;
        result.d[i] = d;
        result.j[i] = 3 * k - 2 * d;
    });
    return result;
}

Series IndicatorMath::williamsR(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows, closes) || !hasWindow(length, n))
        return absentSeries(length);
    Series out = warmingUp(length, std::size_t(n) - 1);
    forEachWindow(highs, lows, n, [&](std::size_t i, const WindowRange &range) {
        const double highest = range.highest();
        const double lowest = range.lowest();
        out[i] = highest == lowest ? -50.0 : -100 * (highest - closes[i]) / (highest - lowest);
    });
    return out;
}

Series IndicatorMath::cci(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows, closes) || !hasWindow(length, n))
        return absentSeries(length);
    const std::size_t window = std::size_t(n);
    const double count = double(n);
    Series out = warmingUp(length, window - 1);
    // The window's typical prices are kept in a ring. The average is summed from them afresh: a
    // running sum would carry an error of the order of the price level, large against the mean
    // deviation of a calm market.
    Scratch<double> typical(window);
    std::size_t slot = 0;
    std::size_t lastChange = 0; // the last bar whose typical price differs from the one before
    for (std::size_t i = 0; i < length; ++i) {
        const double tp = (highs[i] + lows[i] + closes[i]) / 3;
        if (i > 0 && tp != typical[slot == 0 ? window - 1 : slot - 1])
            lastChange = i;
        typical[slot] = tp;
        if (++slot == window)
            slot = 0;
        if (i + 1 < window)
            continue;
        // A window of one typical price has no deviation, even when the rounding of its average
        // leaves a trace that would turn 0 / 0 into -66.7 or 66.7.
        if (lastChange + window <= i + 1) {
            out[i] = 0.0;
            continue;
        }
        const double average = sumOf(typical.data(), window) / count;
        const double meanDeviation = absDeviationSum(typical.data(), window, average) / count;
        out[i] = meanDeviation == 0 ? 0.0 : (tp - average) / (0.015 * meanDeviation);
    }
    return out;
}

Series IndicatorMath::roc(Prices closes, int n)
{
    return againstEarlier(closes, n, [](double close, double earlier) {
        return earlier == 0 ? 0.0 : 100 * (close - earlier) / earlier;
    });
}

Series IndicatorMath::momentum(Prices closes, int n)
{
    return againstEarlier(closes, n, [](double close, double earlier) { return close - earlier; });
}

Series IndicatorMath::awesomeOsc(Prices highs, Prices lows)
{
    constexpr std::size_t fast = 5, slow = 34;
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows) || length < slow)
        return absentSeries(length);
    auto median = [&](std::size_t i) { return (highs[i] + lows[i]) / 2; };
    Series out = warmingUp(length, slow - 1);
    double fastSum = 0;
    double slowSum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double m = median(i);
        fastSum += i < fast ? m : m - median(i - fast);
        slowSum += i < slow ? m : m - median(i - slow);
        if (i + 1 >= slow)
            out[i] = fastSum / double(fast) - slowSum / double(slow);
    }
    return out;
}
