// Trend strength, volatility and volume: atr, adx, obv, mfi.
#include "widgets/chart/indicators/indicator_kernels.h"

#include <cmath>

using namespace IndicatorKernels;

namespace {

double moneyFlowIndex(double positive, double negative)
{
    return negative == 0 ? 100.0 : 100 - 100 / (1 + positive / negative);
}

} // namespace

Series IndicatorMath::atr(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows, closes) || !hasBarAfterWindow(length, n))
        return absentSeries(length);
    Series out = warmingUp(length, std::size_t(n));
    wilderAtr(highs, lows, closes, n, [&](std::size_t i, double value) { out[i] = value; });
    return out;
}

IndicatorMath::Adx IndicatorMath::adx(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows, closes) || !hasBarAfterWindow(length, n))
        return {absentSeries(length), absentSeries(length), absentSeries(length)};
    const std::size_t window = std::size_t(n);
    const double count = double(n);
    // The ADX line itself needs more than 2n bars.
    const bool hasAdx = length > 2 * window;
    const std::size_t firstAdx = 2 * window - 1;
    Adx result{warmingUp(length, window), warmingUp(length, window),
               warmingUp(length, hasAdx ? firstAdx : length)};

    double range = 0, plus = 0, minus = 0;
    double dxSum = 0;
    bool dxSumOpen = true; // the first ADX sums DX only up to the first absent one
    double average = absent;
    for (std::size_t i = 1; i < length; ++i) {
        const double up = highs[i] - highs[i - 1];
        const double down = lows[i - 1] - lows[i];
        const double plusMove = when((up > down) & (up > 0), up);
        const double minusMove = when((down > up) & (down > 0), down);
        const double tr = trueRange(highs, lows, closes, i);
        if (i <= window) {
            range += tr;
            plus += plusMove;
            minus += minusMove;
            if (i < window)
                continue;
        } else {
            range = range - range / count + tr;
            plus = plus - plus / count + plusMove;
            minus = minus - minus / count + minusMove;
        }

        double dx = absent;
        if (range != 0) {
            const double plusDi = 100 * plus / range;
            const double minusDi = 100 * minus / range;
            const double sum = plusDi + minusDi;
            result.plusDi[i] = plusDi;
            result.minusDi[i] = minusDi;
            dx = sum == 0 ? 0.0 : 100 * std::abs(plusDi - minusDi) / sum;
        } else {
            result.plusDi[i] = absent;
            result.minusDi[i] = absent;
        }

        if (!hasAdx)
            continue;
        if (i <= firstAdx) {
            if (isAbsent(dx))
                dxSumOpen = false;
            else if (dxSumOpen)
                dxSum += dx;
            if (i == firstAdx) {
                average = dxSum / count;
                result.adx[i] = average;
            }
        } else {
            average = average * (count - 1) / count + (isAbsent(dx) ? 0.0 : dx) / count;
            result.adx[i] = average;
        }
    }
    return result;
}

Series IndicatorMath::obv(Prices closes, Prices volumes)
{
    const std::size_t length = closes.size();
    if (!sameLength(closes, volumes))
        return absentSeries(length);
    Series out(length);
    if (length == 0)
        return out;
    double balance = 0;
    out[0] = balance;
    for (std::size_t i = 1; i < length; ++i) {
        balance += sign(closes[i] > closes[i - 1], closes[i] < closes[i - 1]) * volumes[i];
        out[i] = balance;
    }
    return out;
}

// Flows are compared with the previous bar's flow, not typical prices with typical prices: a bar
// that traded more at the same price counts as buying pressure here.
Series IndicatorMath::mfi(Prices highs, Prices lows, Prices closes, Prices volumes, int n)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows, closes, volumes) || !hasBarAfterWindow(length, n))
        return absentSeries(length);
    const std::size_t first = std::size_t(n);
    const double count = double(n);
    const double keep = double(n - 1);
    auto flow = [&](std::size_t i) { return (highs[i] + lows[i] + closes[i]) / 3 * volumes[i]; };
    Series out = warmingUp(length, first);
    double positive = 0;
    double negative = 0;
    double previousFlow = flow(0);
    for (std::size_t i = 1; i <= first; ++i) {
        const double current = flow(i);
        if (current > previousFlow)
            positive += current;
        else if (current < previousFlow)
            negative += current;
        previousFlow = current;
    }
    positive /= count;
    negative /= count;
    out[first] = moneyFlowIndex(positive, negative);
    for (std::size_t i = first + 1; i < length; ++i) {
        const double current = flow(i);
        positive = positive * keep / count + when(current > previousFlow, current / count);
        negative = negative * keep / count + when(current < previousFlow, current / count);
        previousFlow = current;
        out[i] = moneyFlowIndex(positive, negative);
    }
    return out;
}
