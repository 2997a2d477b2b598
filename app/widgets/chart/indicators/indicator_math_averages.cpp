// Moving averages: sma, ema, _emaOf, smma, lwma, dema, tema.
#include "widgets/chart/indicators/indicator_kernels.h"

using namespace IndicatorKernels;

namespace {

// An ema of `values` and, for Depth > 1, emas of that ema in turn, combined per bar. The ema of a
// complete ema (no absent entry from n - 1 on) starts at that ema's own value at n - 1 and is then
// a plain recursion, so dema and tema need no intermediate series.
//
// Each ema steps two bars at a time, e(i + 1) = k v(i + 1) + k (1 - k) v(i) + (1 - k)^2 e(i - 1),
// with the entry between taken from e(i - 1) beside it: the recursion waits for one product and
// one sum per two bars instead of per bar.
template <std::size_t Depth, class Combine>
void chainedEma(Prices values, int n, Out out, Combine &&combine)
{
    const std::size_t length = values.size();
    if (!fits(length, out) || !hasWindow(length, n))
        return fillAbsent(out);
    const std::size_t window = std::size_t(n);
    const double k = 2.0 / (n + 1.0);
    const double keep = 1.0 - k;
    const double keepTwice = keep * keep;
    const double kThenKeep = k * keep;
    markWarmUp(window - 1, out);
    std::array<double, Depth> e;
    e.fill(meanOfFirst(values, window));
    out[window - 1] = combine(e);
    std::size_t i = window;
    for (; i + 2 <= length; i += 2) {
        std::array<double, Depth> between, after;
        double in = values[i], next = values[i + 1]; // the inputs of this ema: the one before's
        for (std::size_t d = 0; d < Depth; ++d) {
            between[d] = in * k + e[d] * keep;
            after[d] = (next * k + in * kThenKeep) + e[d] * keepTwice;
            e[d] = after[d];
            in = between[d];
            next = after[d];
        }
        out[i] = combine(between);
        out[i + 1] = combine(after);
    }
    if (i < length) {
        e[0] = values[i] * k + e[0] * keep;
        for (std::size_t d = 1; d < Depth; ++d)
            e[d] = e[d - 1] * k + e[d] * keep;
        out[i] = combine(e);
    }
}

} // namespace

void IndicatorMath::sma(Prices values, int n, Out out)
{
    const std::size_t length = values.size();
    if (!fits(length, out) || !hasWindow(length, n))
        return fillAbsent(out);
    const std::size_t window = std::size_t(n);
    markWarmUp(window - 1, out);
    onLanes([&](auto lanes) { means(lanes, values.data(), length, window, out.data()); });
}

void IndicatorMath::ema(Prices values, int n, Out out)
{
    chainedEma<1>(values, n, out, [](const auto &e) { return e[0]; });
}

void IndicatorMath::_emaOf(Prices series, int n, Out out)
{
    const std::size_t length = series.size();
    if (!fits(length, out) || !hasWindow(length, n))
        return fillAbsent(out);
    const std::size_t window = std::size_t(n);
    const double k = 2.0 / (n + 1.0);
    const double keep = 1.0 - k;
    markWarmUp(window - 1, out);
    double sum = 0;
    int present = 0;
    for (std::size_t i = 0; i < window; ++i) {
        if (!isAbsent(series[i])) {
            sum += series[i];
            ++present;
        }
    }
    // The entry before is carried along rather than read back from the result.
    double previous = present > 0 ? sum / present : absent;
    out[window - 1] = previous;
    for (std::size_t i = window; i < length; ++i) {
        const double input = series[i];
        if (isAbsent(input)) {
            previous = absent;
        } else {
            const double prior = isAbsent(previous) ? input : previous;
            previous = input * k + prior * keep;
        }
        out[i] = previous;
    }
}

void IndicatorMath::smma(Prices values, int n, Out out)
{
    const std::size_t length = values.size();
    // One value more than the average uses: a window that just fits gives nothing.
    if (!fits(length, out) || !hasBarAfterWindow(length, n))
        return fillAbsent(out);
    const std::size_t window = std::size_t(n);
    const WilderSmoothing smoothing(n);
    markWarmUp(window - 1, out);
    double s = meanOfFirst(values, window);
    out[window - 1] = s;
    for (std::size_t i = window; i < length; ++i) {
        s = smoothing.next(s, values[i]);
        out[i] = s;
    }
}

void IndicatorMath::lwma(Prices values, int n, Out out)
{
    const std::size_t length = values.size();
    if (!fits(length, out) || !hasWindow(length, n))
        return fillAbsent(out);
    const std::size_t window = std::size_t(n);
    markWarmUp(window - 1, out);
    onLanes([&](auto lanes) { weightedMeans(lanes, values.data(), length, window, out.data()); });
}

void IndicatorMath::dema(Prices values, int n, Out out)
{
    chainedEma<2>(values, n, out, [](const auto &e) { return 2 * e[0] - e[1]; });
}

void IndicatorMath::tema(Prices values, int n, Out out)
{
    chainedEma<3>(values, n, out, [](const auto &e) { return 3 * (e[0] - e[1]) + e[2]; });
}
