// Price overlays that follow the bars: vwap, supertrend, psar, and the volume profile.
#include "widgets/chart/indicators/indicator_kernels.h"

#include <cmath>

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

// The house variant of the parabolic stop and reverse: its starting values, the factor cap of 2.0
// and the marks are what our users know from the chart, so they stay as they are.
void IndicatorMath::psar(Prices highs, Prices lows, int n, Out out)
{
    const std::size_t length = highs.size();
    if (!fits(length, out) || !sameLength(highs, lows) || length < 2)
        return fillAbsent(out);
    const double step = n > 0 ? n / 100.0 : 0.02;
    auto limited = [](double factor) { return std::clamp(factor, 0.0, maxFactor); };

    out[0] = absent;
    bool rising = highs[1] > lows[1];
    double sar = rising ? lows[0] : highs[0];
    out[1] = sar;
    double extreme = rising ? lows[1] : highs[1];
    double lowMark = highs[1];
    double highMark = lows[1];
    double factor = limited(step);

    for (std::size_t i = 2; i < length; ++i) {
        sar += factor * (extreme - sar);
        if (rising && lows[i] < sar && lowMark < sar)
            sar = lowMark;
        else if (!rising && highs[i] > sar && highMark > sar)
            sar = highMark;
        out[i] = sar;

        const double previousSar = out[i - 1];
        if (rising) {
            if (highs[i] > extreme) {
                extreme = highs[i];
                factor = limited(factor + step);
            }
            if (lows[i] < previousSar) {
                rising = false;
                sar = extreme = lowMark = highs[i];
                factor = limited(step);
            } else {
                lowMark = std::min(lowMark, lows[i]);
            }
        } else {
            if (lows[i] < extreme) {
                extreme = lows[i];
                factor = limited(factor + step);
            }
            if (highs[i] > previousSar) {
                rising = true;
                sar = extreme = highMark = lows[i];
                factor = limited(step);
            } else {
                highMark = std::max(highMark, highs[i]);
            }
        }
    }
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
