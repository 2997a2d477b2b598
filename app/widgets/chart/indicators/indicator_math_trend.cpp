// Trend strength, volatility and volume: atr, adx, obv, mfi.
#include "widgets/chart/indicators/indicator_kernels.h"

#include <cmath>

using namespace IndicatorKernels;

namespace {

// 100 - 100 / (1 + positive / negative) with one division in place of two.
double moneyFlowIndex(double positive, double negative)
{
    return negative == 0 ? 100.0 : 100 * positive / (positive + negative);
}

// Directional index from the smoothed moves: the factor 100 / smoothed range of +DI and -DI
// cancels out of DX.
double directionalIndex(double plus, double minus)
{
    const double sum = plus + minus;
    return sum == 0 ? 0.0 : 100 * std::abs(plus - minus) / sum;
}

} // namespace

void IndicatorMath::atr(Prices highs, Prices lows, Prices closes, int n, Out out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out) || !sameLength(highs, lows, closes) || !hasBarAfterWindow(length, n))
        return fillAbsent(out);
    markWarmUp(std::size_t(n), out);
    wilderAtr(highs, lows, closes, n, [&](std::size_t i, double value) { out[i] = value; });
}

void IndicatorMath::adx(Prices highs, Prices lows, Prices closes, int n, AdxOut out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out.plusDi, out.minusDi, out.adx) || !sameLength(highs, lows, closes) ||
        !hasBarAfterWindow(length, n))
        return fillAbsent(out.plusDi, out.minusDi, out.adx);
    const std::size_t window = std::size_t(n);
    const double count = double(n);
    const WilderSmoothing smoothing(n);
    // The ADX line itself needs more than 2n bars.
    const bool hasAdx = length > 2 * window;
    const std::size_t firstAdx = 2 * window - 1;
    markWarmUp(window, out.plusDi, out.minusDi);
    markWarmUp(hasAdx ? firstAdx : length, out.adx);

    double range = 0, plus = 0, minus = 0;
    auto move = [&](std::size_t i, double &plusMove, double &minusMove) {
        const double up = highs[i] - highs[i - 1];
        const double down = lows[i - 1] - lows[i];
        plusMove = when((up > down) & (up > 0), up);
        minusMove = when((down > up) & (down > 0), down);
    };
    // +DI and -DI at bar i from the smoothed sums; answers DX, absent with a range of 0.
    auto indices = [&](std::size_t i) {
        if (range == 0) {
            out.plusDi[i] = absent;
            out.minusDi[i] = absent;
            return absent;
        }
        const double scale = 100 / range;
        out.plusDi[i] = plus * scale;
        out.minusDi[i] = minus * scale;
        return directionalIndex(plus, minus);
    };
    for (std::size_t i = 1; i <= window; ++i) {
        double plusMove, minusMove;
        move(i, plusMove, minusMove);
        range += trueRange(highs, lows, closes, i);
        plus += plusMove;
        minus += minusMove;
    }
    // Wilder's running sums, S - S / n + value.
    auto slide = [&](std::size_t i) {
        double plusMove, minusMove;
        move(i, plusMove, minusMove);
        range = range * smoothing.keep + trueRange(highs, lows, closes, i);
        plus = plus * smoothing.keep + plusMove;
        minus = minus * smoothing.keep + minusMove;
        return indices(i);
    };

    // The first ADX sums DX only up to the first absent one.
    double dxSum = 0;
    bool dxSumOpen = true;
    const std::size_t sumUntil = hasAdx ? firstAdx : length - 1;
    for (std::size_t i = window; i <= sumUntil; ++i) {
        const double dx = i == window ? indices(i) : slide(i);
        dxSumOpen = dxSumOpen && !isAbsent(dx);
        if (dxSumOpen)
            dxSum += dx;
    }
    if (!hasAdx)
        return;
    double average = dxSum / count;
    out.adx[firstAdx] = average;
    for (std::size_t i = firstAdx + 1; i < length; ++i) {
        const double dx = slide(i);
        average = smoothing.next(average, isAbsent(dx) ? 0.0 : dx);
        out.adx[i] = average;
    }
}

void IndicatorMath::obv(Prices closes, Prices volumes, Out out)
{
    const std::size_t length = closes.size();
    if (!fits(length, out) || !sameLength(closes, volumes))
        return fillAbsent(out);
    if (length == 0)
        return;
    double balance = 0;
    out[0] = balance;
    for (std::size_t i = 1; i < length; ++i) {
        balance += sign(closes[i] > closes[i - 1], closes[i] < closes[i - 1]) * volumes[i];
        out[i] = balance;
    }
}

// Flows are compared with the previous bar's flow, not typical prices with typical prices: a bar
// that traded more at the same price counts as buying pressure here.
void IndicatorMath::mfi(Prices highs, Prices lows, Prices closes, Prices volumes, int n, Out out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out) || !sameLength(highs, lows, closes, volumes) ||
        !hasBarAfterWindow(length, n))
        return fillAbsent(out);
    const std::size_t first = std::size_t(n);
    const double count = double(n);
    const WilderSmoothing smoothing(n);
    constexpr double third = 1.0 / 3;
    auto flow = [&](std::size_t i) {
        return (highs[i] + lows[i] + closes[i]) * third * volumes[i];
    };
    markWarmUp(first, out);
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
        positive = smoothing.next(positive, when(current > previousFlow, current));
        negative = smoothing.next(negative, when(current < previousFlow, current));
        previousFlow = current;
        out[i] = moneyFlowIndex(positive, negative);
    }
}
