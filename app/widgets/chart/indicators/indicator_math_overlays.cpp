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

    // The stop where the running direction's mark caps it: the mark when both the bar and the
    // mark lie beyond it.
    static double capped(double sar, double against, double mark)
    {
#ifdef INDICATOR_KERNELS_SSE2
        // min(mark, stop), or the stop itself where the mark is made a NaN, which the minimum
        // passes over: three steps of the stop's own wait, in the floating-point registers.
        const __m128d stop = _mm_set_sd(sar);
        const __m128d beyond = _mm_cmpnlt_sd(_mm_set_sd(against), stop);
        return _mm_cvtsd_f64(_mm_min_sd(_mm_or_pd(_mm_set_sd(mark), beyond), stop));
#else
        return choose((against < sar) & (mark < sar), mark, sar);
#endif
    }

    // The factor after a bar that went beyond the extreme or not.
    double factorAfter(double toward) const
    {
        const double raised = limited(factor + step);
#ifdef INDICATOR_KERNELS_SSE2
        const __m128d further = _mm_cmplt_sd(_mm_set_sd(extreme), _mm_set_sd(toward));
        return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(further, _mm_set_sd(raised)),
                                       _mm_andnot_pd(further, _mm_set_sd(factor))));
#else
        return choose(toward > extreme, raised, factor);
#endif
    }

    // Follows the market from bar i in one direction; answers the bar after the one where it
    // turns (or the length). Whether a bar makes a new extreme or meets the mark is a coin toss to
    // the branch predictor, so on a long history the steps are selected without a branch. A short
    // history recomputed as it is (a chart's, a bar at a time) the predictor learns, and there the
    // branches, which leave the stop's own wait shorter, are faster. Most bars of a restless
    // market turn it again at once, and a turn forgets the bar's extreme, factor and mark, so
    // those are worked out only after the turn is ruled out.
    template <bool Rising, bool Branching> std::size_t follow(std::size_t i)
    {
        constexpr double direction = Rising ? 1.0 : -1.0;
        const std::size_t length = highs.size();
        for (; i < length; ++i) {
            const double toward = Rising ? highs[i] : -lows[i];  // where the extreme goes
            const double against = Rising ? lows[i] : -highs[i]; // where the stop is hit
            if constexpr (Branching) {
                sar += factor * (extreme - sar);
                if (against < sar && mark < sar)
                    sar = mark;
            } else {
                sar = capped(sar + factor * (extreme - sar), against, mark);
            }
            out[i] = direction * sar;
            if (against < previous) {
                previous = -sar;
                sar = extreme = -toward;
                factor = firstFactor;
                mark = std::exchange(waiting, toward);
                return i + 1;
            }
            if constexpr (Branching) {
                if (toward > extreme) {
                    extreme = toward;
                    factor = limited(factor + step);
                }
            } else {
                factor = factorAfter(toward);
                extreme = std::max(extreme, toward); // toward > extreme ? toward : extreme
            }
            mark = std::min(mark, against);
            previous = sar;
        }
        return length;
    }

    // From bar 2 to the end; a turn goes on straight into the other direction's loop, without
    // a jump back through a choice of direction.
    template <bool Branching> void walk(bool rising)
    {
        const std::size_t length = highs.size();
        std::size_t i = rising ? 2 : follow<false, Branching>(2);
        while (i < length) {
            i = follow<true, Branching>(i);
            if (i < length)
                i = follow<false, Branching>(i);
        }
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
    constexpr std::size_t branchingUpTo = 4096;
    if (length <= branchingUpTo)
        stop.walk<true>(rising);
    else
        stop.walk<false>(rising);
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
