// Bands and window statistics: boll, envelopes, donchian, ichimoku, bbWd, stddev.
#include "widgets/chart/indicators/indicator_kernels.h"

using namespace IndicatorKernels;

namespace {

// Computes rolling-window lines, each written into spans the caller owns. Lengths are checked
// before anything is written through an index, a mismatch leaves the outputs absent, and the
// warm-up entries are marked ahead of the first full window. High/low lines are drawn from sliding
// extremes, while the deviation-based ones hand raw pointers to kernels run through onLanes.
constexpr std::size_t ichimokuShift = 26;

// (highest high + lowest low) / 2 over the last p bars, into the first entries of out.
void midpointInto(Prices highs, Prices lows, int p, Out out)
{
    const std::size_t length = highs.size();
    if (!hasWindow(length, p)) {
        fillAbsent(out.first(length));
        return;
    }
    markWarmUp(std::size_t(p) - 1, out);
    forEachWindow(highs, lows, p, [&](std::size_t i, const WindowRange &range) {
        out[i] = (range.highest() + range.lowest()) / 2;
    });
}

// One value per full window of n closes: run(lanes, closes, length, window, out).
template <class Run> void fromDeviation(Prices closes, int n, Out out, Run run)
{
    const std::size_t length = closes.size();
    if (!fits(length, out) || !hasWindow(length, n))
        return fillAbsent(out);
    markWarmUp(std::size_t(n) - 1, out);
    onLanes([&](auto lanes) { run(lanes, closes.data(), length, std::size_t(n), out.data()); });
}

} // namespace

void IndicatorMath::boll(Prices closes, int n, BandsOut out)
{
    const std::size_t length = closes.size();
    if (!fits(length, out.middle, out.upper, out.lower) || !hasWindow(length, n))
        return fillAbsent(out.middle, out.upper, out.lower);
    markWarmUp(std::size_t(n) - 1, out.middle, out.upper, out.lower);
    onLanes([&](auto lanes) {
        bands(lanes, closes.data(), length, std::size_t(n), out.middle.data(), out.upper.data(),
              out.lower.data());
    });
}

void IndicatorMath::envelopes(Prices closes, int n, BandsOut out)
{
    const std::size_t length = closes.size();
    if (!fits(length, out.middle, out.upper, out.lower))
        return fillAbsent(out.middle, out.upper, out.lower);
    // A bad period or too short an input is left to sma, which then makes the whole middle absent.
    // A middle of 200 gives 202 and 198.
    sma(closes, n, out.middle);
    for (std::size_t i = 0; i < length; ++i) {
        out.upper[i] = out.middle[i] * 1.01; // an absent middle stays absent
        out.lower[i] = out.middle[i] * 0.99;
    }
}

void IndicatorMath::donchian(Prices highs, Prices lows, int n, ChannelOut out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out.upper, out.middle, out.lower) || !sameLength(highs, lows) ||
        !hasWindow(length, n))
        return fillAbsent(out.upper, out.middle, out.lower);
    markWarmUp(std::size_t(n) - 1, out.upper, out.middle, out.lower);
    forEachWindow(highs, lows, n, [&](std::size_t i, const WindowRange &range) {
        const double upper = range.highest();
        const double lower = range.lowest();
        out.upper[i] = upper;
        out.middle[i] = (upper + lower) / 2;
        out.lower[i] = lower;
    });
}

void IndicatorMath::ichimoku(Prices highs, Prices lows, IchimokuOut out)
{
    const std::size_t length = highs.size();
    const std::size_t spans = length + ichimokuShift;
    // The subspan below relies on this check, as it skips 26 entries of spanB and expects exactly
    // length after them.
    if (!fits(length, out.conversion, out.base) || !fits(spans, out.spanA, out.spanB) ||
        !sameLength(highs, lows))
        return fillAbsent(out.conversion, out.base, out.spanA, out.spanB);
    // Each line warms up on its own: with 30 bars, conversion starts at 8 and base at 25, while
    // spanB stays absent.
    midpointInto(highs, lows, 9, out.conversion);
    midpointInto(highs, lows, 26, out.base);
    // The window ending at bar i lands at i + 26, so the first value is at 51 + 26 = 77.
    midpointInto(highs, lows, 52, out.spanB.subspan(ichimokuShift));
    markWarmUp(ichimokuShift, out.spanA, out.spanB);
    // Must follow the conversion and base passes, whose results it reads. Base starts at 25, so
    // spanA starts at 51.
    for (std::size_t i = 0; i < length; ++i) // an absent line makes the sum absent
        out.spanA[i + ichimokuShift] = (out.conversion[i] + out.base[i]) / 2;
}

void IndicatorMath::bbWd(Prices closes, int n, Out out)
{
    // The generic lambda leaves the widths call to be resolved once the type of lanes is known.
    fromDeviation(closes, n, out, [](auto... arguments) { widths(arguments...); });
}

void IndicatorMath::stddev(Prices closes, int n, Out out)
{
    fromDeviation(closes, n, out, [](auto... arguments) { deviations(arguments...); });
}
