// Bands and window statistics: boll, envelopes, donchian, ichimoku, bbWd, stddev.
#include "widgets/chart/indicators/indicator_kernels.h"

using namespace IndicatorKernels;

namespace {

constexpr std::size_t ichimokuShift = 26;

// (highest high + lowest low) / 2 over the last p bars, written to out[offset + i].
void midpointInto(Prices highs, Prices lows, int p, Series &out, std::size_t offset)
{
    const std::size_t length = highs.size();
    if (!hasWindow(length, p)) {
        std::fill(out.begin() + std::ptrdiff_t(offset),
                  out.begin() + std::ptrdiff_t(offset + length), absent);
        return;
    }
    std::fill(out.begin() + std::ptrdiff_t(offset),
              out.begin() + std::ptrdiff_t(offset + std::size_t(p) - 1), absent);
    forEachWindow(highs, lows, p, [&](std::size_t i, const WindowRange &range) {
        out[offset + i] = (range.highest() + range.lowest()) / 2;
    });
}

// A series of one value per full window of n closes, from the mean and deviation of the window.
template <class Value> Series fromDeviation(Prices closes, int n, Value &&value)
{
    const std::size_t length = closes.size();
    if (!hasWindow(length, n))
        return absentSeries(length);
    Series out = warmingUp(length, std::size_t(n) - 1);
    slidingDeviation(closes, n, [&](std::size_t i, double mean, double deviation) {
        out[i] = value(mean, deviation);
    });
    return out;
}

} // namespace

IndicatorMath::Bands IndicatorMath::boll(Prices closes, int n)
{
    const std::size_t length = closes.size();
    if (!hasWindow(length, n))
        return {absentSeries(length), absentSeries(length), absentSeries(length)};
    const std::size_t first = std::size_t(n) - 1;
    Bands bands{warmingUp(length, first), warmingUp(length, first), warmingUp(length, first)};
    slidingDeviation(closes, n, [&](std::size_t i, double mean, double deviation) {
        bands.middle[i] = mean;
        bands.upper[i] = mean + 2 * deviation;
        bands.lower[i] = mean - 2 * deviation;
    });
    return bands;
}

IndicatorMath::Bands IndicatorMath::envelopes(Prices closes, int n)
{
    Bands bands{sma(closes, n), Series(closes.size()), Series(closes.size())};
    for (std::size_t i = 0; i < closes.size(); ++i) {
        bands.upper[i] = bands.middle[i] * 1.01; // an absent middle stays absent
        bands.lower[i] = bands.middle[i] * 0.99;
    }
    return bands;
}

IndicatorMath::Channel IndicatorMath::donchian(Prices highs, Prices lows, int n)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows) || !hasWindow(length, n))
        return {absentSeries(length), absentSeries(length), absentSeries(length)};
    const std::size_t first = std::size_t(n) - 1;
    Channel channel{warmingUp(length, first), warmingUp(length, first), warmingUp(length, first)};
    forEachWindow(highs, lows, n, [&](std::size_t i, const WindowRange &range) {
        const double upper = range.highest();
        const double lower = range.lowest();
        channel.upper[i] = upper;
        channel.middle[i] = (upper + lower) / 2;
        channel.lower[i] = lower;
    });
    return channel;
}

IndicatorMath::Ichimoku IndicatorMath::ichimoku(Prices highs, Prices lows)
{
    const std::size_t length = highs.size();
    const std::size_t spans = length + ichimokuShift;
    if (!sameLength(highs, lows))
        return {absentSeries(length), absentSeries(length), absentSeries(spans),
                absentSeries(spans)};
    Ichimoku cloud{Series(length), Series(length), Series(spans), Series(spans)};
    midpointInto(highs, lows, 9, cloud.conversion, 0);
    midpointInto(highs, lows, 26, cloud.base, 0);
    midpointInto(highs, lows, 52, cloud.spanB, ichimokuShift);
    std::fill(cloud.spanA.begin(), cloud.spanA.begin() + ichimokuShift, absent);
    std::fill(cloud.spanB.begin(), cloud.spanB.begin() + ichimokuShift, absent);
    for (std::size_t i = 0; i < length; ++i) // an absent line makes the sum absent
        cloud.spanA[i + ichimokuShift] = (cloud.conversion[i] + cloud.base[i]) / 2;
    return cloud;
}

Series IndicatorMath::bbWd(Prices closes, int n)
{
    return fromDeviation(closes, n, [](double mean, double deviation) {
        const double upper = mean + 2 * deviation;
        const double lower = mean - 2 * deviation;
        return mean != 0 ? 100 * (upper - lower) / mean : absent;
    });
}

Series IndicatorMath::stddev(Prices closes, int n)
{
    return fromDeviation(closes, n, [](double, double deviation) { return deviation; });
}
