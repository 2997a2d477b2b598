// Price overlays that follow the bars: vwap, supertrend, psar, and the volume profile.
#include "widgets/chart/indicators/indicator_kernels.h"

#include <cmath>

using namespace IndicatorKernels;

namespace {

constexpr double maxFactor = 2.0; // not the textbook 0.2

} // namespace

Series IndicatorMath::vwap(Prices highs, Prices lows, Prices closes, Prices volumes)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows, closes, volumes))
        return absentSeries(length);
    Series out(length);
    // Cumulative from the first bar, never reset; a bar without a positive volume weighs 1.
    double weightedSum = 0;
    double weights = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double weight = volumes[i] > 0 ? volumes[i] : 1.0;
        weightedSum += (highs[i] + lows[i] + closes[i]) / 3 * weight;
        weights += weight;
        out[i] = weightedSum / weights;
    }
    return out;
}

IndicatorMath::Supertrend IndicatorMath::supertrend(Prices highs, Prices lows, Prices closes, int n)
{
    const std::size_t length = highs.size();
    Supertrend trend{Series(length), Directions(length)};
    if (!sameLength(highs, lows, closes) || !hasBarAfterWindow(length, n)) {
        std::fill(trend.line.begin(), trend.line.end(), absent);
        std::fill(trend.direction.begin(), trend.direction.end(), 0);
        return trend;
    }
    std::fill(trend.line.begin(), trend.line.begin() + n, absent);
    std::fill(trend.direction.begin(), trend.direction.begin() + n, 0);
    int direction = 1;
    double previousUpper = absent;
    double previousLower = absent;
    wilderAtr(highs, lows, closes, n, [&](std::size_t i, double atr) {
        const double mid = (highs[i] + lows[i]) / 2;
        const double basicUpper = mid + 3 * atr;
        const double basicLower = mid - 3 * atr;
        const double previousClose = closes[i - 1];
        const double upper = !isAbsent(previousUpper) && basicUpper >= previousUpper &&
                                     previousClose <= previousUpper
                                 ? previousUpper
                                 : basicUpper;
        const double lower = !isAbsent(previousLower) && basicLower <= previousLower &&
                                     previousClose >= previousLower
                                 ? previousLower
                                 : basicLower;
        if (closes[i] > upper)
            direction = 1;
        else if (closes[i] < lower)
            direction = -1;
        trend.direction[i] = direction;
        trend.line[i] = direction > 0 ? lower : upper;
        previousUpper = upper;
        previousLower = lower;
    });
    return trend;
}

// The house variant of the parabolic stop and reverse: its starting values, the factor cap of 2.0
// and the marks are what our users know from the chart, so they stay as they are.
Series IndicatorMath::psar(Prices highs, Prices lows, int n)
{
    const std::size_t length = highs.size();
    if (!sameLength(highs, lows) || length < 2)
        return absentSeries(length);
    const double step = n > 0 ? n / 100.0 : 0.02;
    auto limited = [](double factor) { return std::clamp(factor, 0.0, maxFactor); };

    Series out(length);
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
    return out;
}

std::vector<IndicatorMath::VolumeBucket> IndicatorMath::volumeProfile(Prices values)
{
    if (values.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    const double low = *lowest;
    const double high = *highest;
    if (!(high - low > 0))
        return {{low, high, int(values.size())}};

    constexpr int buckets = 30;
    const double width = (high - low) / buckets;
    std::vector<VolumeBucket> profile(buckets);
    for (int k = 0; k < buckets; ++k)
        profile[std::size_t(k)] = {low + k * width, low + (k + 1) * width, 0};
    for (const double value : values) {
        // Rounding can put a value just under the highest at 30 too: both belong to the top bucket.
        const double slot = std::floor((value - low) / width);
        const int k = slot >= buckets - 1 ? buckets - 1 : slot > 0 ? int(slot) : 0;
        ++profile[std::size_t(k)].count;
    }
    return profile;
}
