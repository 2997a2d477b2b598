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
    // turns (or the length).
    template <bool Rising> std::size_t follow(std::size_t i)
    {
        constexpr double direction = Rising ? 1.0 : -1.0;
        const std::size_t length = highs.size();
        for (; i < length; ++i) {
            const double toward = Rising ? highs[i] : -lows[i];  // where the extreme goes
            const double against = Rising ? lows[i] : -highs[i]; // where the stop is hit
            sar += factor * (extreme - sar);
            if (against < sar && mark < sar)
                sar = mark;
            if (toward > extreme) {
                extreme = toward;
                factor = limited(factor + step);
            }
            out[i] = direction * sar;
            if (against < previous) {
                previous = -sar;
                sar = extreme = -toward;
                factor = firstFactor;
                mark = std::exchange(waiting, toward);
                return i + 1;
            }
            mark = std::min(mark, against);
            previous = sar;
        }
        return length;
    }

#ifdef INDICATOR_KERNELS_SSE2
    // follow() over the whole history from bar i, with every step selected rather than branched
    // on, the turn too. On a long history whether a bar makes a new extreme, meets the mark or
    // turns the market is a coin toss to the branch predictor (this variant turns at most bars),
    // and a mispredicted turn costs more than the stop's own wait. The selections are masks in the
    // floating-point registers, each value in the low lane: a selection through the integer
    // registers would add their round trip to every bar's wait for the stop.
    void followSelecting(std::size_t i, bool rising)
    {
        const __m128d sign = _mm_set_sd(-0.0);
        const __m128d zero = _mm_setzero_pd();
        const __m128d cap = _mm_set_sd(maxFactor);
        const __m128d stepBy = _mm_set_sd(step);
        const __m128d restart = _mm_set_sd(firstFactor);
        auto select = [](__m128d mask, __m128d yes, __m128d no) {
            return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
        };
        __m128d falling = rising ? zero : _mm_castsi128_pd(_mm_set1_epi64x(-1));
        __m128d s = _mm_set_sd(sar), e = _mm_set_sd(extreme), f = _mm_set_sd(factor);
        __m128d m = _mm_set_sd(mark), w = _mm_set_sd(waiting), p = _mm_set_sd(previous);
        const std::size_t length = highs.size();
        for (; i < length; ++i) {
            const __m128d high = _mm_load_sd(&highs[i]), low = _mm_load_sd(&lows[i]);
            const __m128d toward = select(falling, _mm_xor_pd(low, sign), high);
            const __m128d against = select(falling, _mm_xor_pd(high, sign), low);
            // Below the bar the stop is capped by the mark: min(mark, stop), or the stop itself
            // where the mark is made a NaN, which the minimum passes over.
            const __m128d moved = _mm_add_sd(s, _mm_mul_sd(f, _mm_sub_sd(e, s)));
            const __m128d stop = _mm_min_sd(_mm_or_pd(m, _mm_cmpnlt_sd(against, moved)), moved);
            _mm_store_sd(&out[i], _mm_xor_pd(stop, _mm_and_pd(falling, sign)));
            const __m128d turn = _mm_cmplt_sd(against, p);
            // min(max(0, factor + step), cap) keeps a NaN as limited() does
            const __m128d raised = _mm_min_sd(cap, _mm_max_sd(zero, _mm_add_sd(f, stepBy)));
            const __m128d further = _mm_cmplt_sd(e, toward);
            const __m128d turned = _mm_xor_pd(toward, sign);
            s = select(turn, turned, stop);
            f = select(turn, restart, select(further, raised, f));
            e = select(turn, turned, _mm_max_sd(toward, e)); // toward > extreme ? toward : extreme
            const __m128d lowered = _mm_min_sd(against, m);   // against < mark ? against : mark
            m = select(turn, w, lowered);
            w = select(turn, toward, w);
            p = _mm_xor_pd(stop, _mm_and_pd(turn, sign));
            falling = _mm_xor_pd(falling, turn);
        }
    }
#endif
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
#ifdef INDICATOR_KERNELS_SSE2
    // A short history recomputed as it is (a chart's, a bar at a time) the predictor learns, and
    // there the branches, which leave the stop's own wait shorter, are faster.
    constexpr std::size_t branchingUpTo = 4096;
    if (length > branchingUpTo)
        return stop.followSelecting(2, rising);
#endif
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
