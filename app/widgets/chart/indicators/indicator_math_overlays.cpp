// Price overlays that follow the bars: vwap, supertrend, psar, and the volume profile.
#include "widgets/chart/indicators/indicator_kernels.h"

#include <cmath>
#include <utility>

using namespace IndicatorKernels;

namespace {

constexpr double maxFactor = 2.0; // not the textbook 0.2

} // namespace

void IndicatorMath::vwap(Prices highs, Prices lows, Prices closes, Prices volumes, Out out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out) || !sameLength(highs, lows, closes, volumes))
        return fillAbsent(out);
    // Cumulative from the first bar, never reset; a bar without a positive volume weighs 1.
    double weightedSum = 0;
    double weights = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double weight = volumes[i] > 0 ? volumes[i] : 1.0;
        weightedSum += (highs[i] + lows[i] + closes[i]) / 3 * weight;
        weights += weight;
        out[i] = weightedSum / weights;
    }
}

void IndicatorMath::supertrend(Prices highs, Prices lows, Prices closes, int n, SupertrendOut out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out.line, out.direction) || !sameLength(highs, lows, closes) ||
        !hasBarAfterWindow(length, n)) {
        fillAbsent(out.line);
        std::fill(out.direction.begin(), out.direction.end(), 0);
        return;
    }
    const std::size_t first = std::size_t(n);
    markWarmUp(first, out.line);
    std::fill_n(out.direction.begin(), first, 0);
    // The bands of the first bar have no previous ones to hold to: they start at infinity, which
    // no basic band reaches.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    int direction = 1;
    double previousUpper = infinity;
    double previousLower = -infinity;
    wilderAtr(highs, lows, closes, n, [&](std::size_t i, double atr) {
        const double mid = (highs[i] + lows[i]) / 2;
        const double basicUpper = mid + 3 * atr;
        const double basicLower = mid - 3 * atr;
        const double previousClose = closes[i - 1];
        // Selected without a branch: whether a band holds changes every few bars.
        const bool holdUpper = (basicUpper >= previousUpper) & (previousClose <= previousUpper);
        const bool holdLower = (basicLower <= previousLower) & (previousClose >= previousLower);
        const double upper = choose(holdUpper, previousUpper, basicUpper);
        const double lower = choose(holdLower, previousLower, basicLower);
        const int unlessAbove = closes[i] < lower ? -1 : direction;
        direction = closes[i] > upper ? 1 : unlessAbove;
        out.direction[i] = direction;
        out.line[i] = choose(direction > 0, lower, upper);
        previousUpper = upper;
        previousLower = lower;
    });
}

namespace {

// The state of the parabolic stop and reverse, in the direction of the market: a falling market
// is followed as a rising one of negated prices. Negation is exact, so every comparison, extreme
// and step comes out as it would on the prices themselves.
struct ParabolicStop {
    Prices highs, lows;
    Out out;
    double step, firstFactor;
    double sar, extreme, factor;
    double mark;     // caps the stop in the running direction
    double waiting;  // the other direction's mark, frozen in its own sign until the market turns
    double previous; // the stop shown at the bar before

    static double limited(double factor) { return std::min(std::max(factor, 0.0), maxFactor); }

    // Follows the market from bar i in one direction; answers the bar after the one where it
    // turns (or the length). Within a direction the steps are selected without a branch: whether
    // a bar makes a new extreme is a coin toss to the branch predictor.
    template <bool Rising> std::size_t follow(std::size_t i)
    {
        constexpr double direction = Rising ? 1.0 : -1.0;
        const std::size_t length = highs.size();
        for (; i < length; ++i) {
            const double toward = Rising ? highs[i] : -lows[i];  // where the extreme goes
            const double against = Rising ? lows[i] : -highs[i]; // where the stop is hit
            sar += factor * (extreme - sar);
            sar = choose((against < sar) & (mark < sar), mark, sar);
            out[i] = direction * sar;
            const bool further = toward > extreme;
            extreme = choose(further, toward, extreme);
            factor = choose(further, limited(factor + step), factor);
            if (against < previous) {
                previous = -sar;
                sar = extreme = -toward;
                factor = firstFactor;
                mark = std::exchange(waiting, toward);
                return i + 1;
            }
            mark = choose(against < mark, against, mark);
            previous = sar;
        }
        return length;
    }
};

} // namespace

// The house variant of the parabolic stop and reverse: its starting values, the factor cap of 2.0
// and the marks are what our users know from the chart, so they stay as they are.
void IndicatorMath::psar(Prices highs, Prices lows, int n, Out out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out) || !sameLength(highs, lows) || length < 2)
        return fillAbsent(out);
    const double step = n > 0 ? n / 100.0 : 0.02;
    out[0] = absent;
    bool rising = highs[1] > lows[1];
    const double sar = rising ? lows[0] : highs[0];
    out[1] = sar;
    const double direction = rising ? 1.0 : -1.0;
    const double firstFactor = ParabolicStop::limited(step);
    ParabolicStop stop{.highs = highs,
                       .lows = lows,
                       .out = out,
                       .step = step,
                       .firstFactor = firstFactor,
                       .sar = direction * sar,
                       .extreme = direction * (rising ? lows[1] : highs[1]),
                       .factor = firstFactor,
                       .mark = rising ? highs[1] : -lows[1],
                       .waiting = rising ? -lows[1] : highs[1],
                       .previous = direction * sar};
    for (std::size_t i = 2; i < length; rising = !rising)
        i = rising ? stop.follow<true>(i) : stop.follow<false>(i);
}

std::size_t IndicatorMath::volumeProfile(Prices values, Buckets profile)
{
    if (values.empty())
        return 0;
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    const double low = *lowest;
    const double high = *highest;
    if (!(high - low > 0)) {
        profile[0] = {low, high, int(values.size())};
        return 1;
    }

    constexpr int buckets = int(volumeBuckets);
    const double width = (high - low) / buckets;
    for (int k = 0; k < buckets; ++k)
        profile[std::size_t(k)] = {low + k * width, low + (k + 1) * width, 0};
    for (const double value : values) {
        // Rounding can put a value just under the highest at 30 too: both belong to the top bucket.
        const double slot = std::floor((value - low) / width);
        const int k = slot >= buckets - 1 ? buckets - 1 : slot > 0 ? int(slot) : 0;
        ++profile[std::size_t(k)].count;
    }
    return volumeBuckets;
}
