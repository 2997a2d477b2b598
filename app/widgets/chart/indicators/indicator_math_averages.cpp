// Moving averages: sma, ema, _emaOf, smma, lwma, dema, tema.
#include "widgets/chart/indicators/indicator_kernels.h"

using namespace IndicatorKernels;

namespace {

// An ema of `values` and, for Depth > 1, emas of that ema in turn, combined per bar. The ema of a
// complete ema (no absent entry from n - 1 on) starts at that ema's own value at n - 1 and is then
// a plain recursion, so dema and tema need no intermediate series.
template <std::size_t Depth, class Combine>
Series chainedEma(Prices values, int n, Combine &&combine)
{
    const std::size_t length = values.size();
    if (!hasWindow(length, n))
        return absentSeries(length);
    const std::size_t window = std::size_t(n);
    const double k = 2.0 / (n + 1.0);
    const double keep = 1.0 - k;
    Series out = warmingUp(length, window - 1);
    std::array<double, Depth> e;
    e.fill(meanOfFirst(values, window));
    out[window - 1] = combine(e);
    for (std::size_t i = window; i < length; ++i) {
        e[0] = values[i] * k + e[0] * keep;
        for (std::size_t d = 1; d < Depth; ++d)
            e[d] = e[d - 1] * k + e[d] * keep;
        out[i] = combine(e);
    }
    return out;
}

} // namespace

Series IndicatorMath::sma(Prices values, int n)
{
    const std::size_t length = values.size();
    if (!hasWindow(length, n))
        return absentSeries(length);
    const std::size_t window = std::size_t(n);
    const double count = double(n);
    Series out = warmingUp(length, window - 1);
    double sum = 0;
    for (std::size_t i = 0; i < window; ++i)
        sum += values[i];
    out[window - 1] = sum / count;
    for (std::size_t i = window; i < length; ++i) {
        sum += values[i] - values[i - window];
        out[i] = sum / count;
    }
    return out;
}

Series IndicatorMath::ema(Prices values, int n)
{
    return chainedEma<1>(values, n, [](const auto &e) { return e[0]; });
}

Series IndicatorMath::_emaOf(Prices series, int n)
{
    const std::size_t length = series.size();
    if (!hasWindow(length, n))
        return absentSeries(length);
    const std::size_t window = std::size_t(n);
    const double k = 2.0 / (n + 1.0);
    const double keep = 1.0 - k;
    Series out = warmingUp(length, window - 1);
    double sum = 0;
    int present = 0;
    for (std::size_t i = 0; i < window; ++i) {
        if (!isAbsent(series[i])) {
            sum += series[i];
            ++present;
        }
    }
    out[window - 1] = present > 0 ? sum / present : absent;
    for (std::size_t i = window; i < length; ++i) {
        const double input = series[i];
        if (isAbsent(input)) {
            out[i] = absent;
            continue;
        }
        const double prior = isAbsent(out[i - 1]) ? input : out[i - 1];
        out[i] = input * k + prior * keep;
    }
    return out;
}

Series IndicatorMath::smma(Prices values, int n)
{
    const std::size_t length = values.size();
    // One value more than the average uses: a window that just fits gives nothing.
    if (!hasBarAfterWindow(length, n))
        return absentSeries(length);
    const std::size_t window = std::size_t(n);
    const double count = double(n);
    const double keep = double(n - 1);
    Series out = warmingUp(length, window - 1);
    double s = meanOfFirst(values, window);
    out[window - 1] = s;
    for (std::size_t i = window; i < length; ++i) {
        s = (s * keep + values[i]) / count;
        out[i] = s;
    }
    return out;
}

Series IndicatorMath::lwma(Prices values, int n)
{
    const std::size_t length = values.size();
    if (!hasWindow(length, n))
        return absentSeries(length);
    const std::size_t window = std::size_t(n);
    const double count = double(n);
    const double weights = count * (count + 1) / 2;
    Series out = warmingUp(length, window - 1);
    // Moving the window one bar on lowers every weight by one (the plain sum) and adds the newest
    // value at weight n.
    double weighted = 0;
    double plain = 0;
    for (std::size_t i = 0; i < window; ++i) {
        weighted += values[i] * double(i + 1);
        plain += values[i];
    }
    out[window - 1] = weighted / weights;
    for (std::size_t i = window; i < length; ++i) {
        weighted += values[i] * count - plain;
        plain += values[i] - values[i - window];
        out[i] = weighted / weights;
    }
    return out;
}

Series IndicatorMath::dema(Prices values, int n)
{
    return chainedEma<2>(values, n, [](const auto &e) { return 2 * e[0] - e[1]; });
}

Series IndicatorMath::tema(Prices values, int n)
{
    return chainedEma<3>(values, n, [](const auto &e) { return 3 * (e[0] - e[1]) + e[2]; });
}
