// The fast indicator computations (running sums, sliding extremes, fused recursions) against the
// plain definitions written naively here: window scans, whole intermediate series, optionals for
// absent entries. Seeded random walks, some on a coarse grid full of ties and flat bars.
#include "indicator_runner.h"

#include <QTest>

using namespace IndicatorTest;

// Registers the enum with the meta-type system, which carries test data in QVariant, so that a
// Walk can be a column of the data table and be read back by QFETCH.
Q_DECLARE_METATYPE(IndicatorTest::Walk)

namespace {

using Opt = std::optional<double>;
using Values = std::vector<double>;

// Every entry starts absent, so a computation marks its warm-up simply by not writing to it.
Entries none(std::size_t length)
{
    return Entries(length);
}

// --- moving averages -------------------------------------------------------------------------

Entries sma(const Values &v, int n)
{
    // A period below one leaves every entry absent, which also keeps the division by n and the
    // unsigned window start away from zero and negative periods.
    Entries out = none(v.size());
    if (n < 1)
        return out;
    // The first full window ends at n - 1: with n = 3 it is entry 2, summing values 0 to 2.
    // Starting any earlier would make i + 1 - n wrap round, as the arithmetic is unsigned.
    for (std::size_t i = std::size_t(n) - 1; i < v.size(); ++i) {
        double sum = 0;
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
            sum += v[j];
        out[i] = sum / n;
    }
    return out;
}

// The exponential average of a series that may have gaps. The seed is the mean of whatever is
// present among the first n slots, so an average of an average has no further warm-up: with n = 3
// the first pass starts at entry 2, and the second is seeded from that one value at entry 2 as
// well.
Entries emaOf(const Entries &s, int n)
{
    Entries out = none(s.size());
    if (n < 1 || s.size() < std::size_t(n))
        return out;
    // With n = 3 the newest value weighs 0.5. With n = 1 it weighs 1 and the average equals its
    // input.
    const double k = 2.0 / (n + 1);
    double sum = 0;
    int count = 0;
    for (int j = 0; j < n; ++j)
        if (s[std::size_t(j)]) {
            sum += *s[std::size_t(j)];
            ++count;
        }
    if (count)
        out[std::size_t(n) - 1] = sum / count;
    for (std::size_t i = std::size_t(n); i < s.size(); ++i) {
        // A gap in the input stays a gap in the output, and the next present value then finds no
        // prior.
        if (!s[i])
            continue;
        // Without a prior the value stands in for it, so the average restarts at exactly that
        // value.
        const double prior = out[i - 1] ? *out[i - 1] : *s[i];
        out[i] = *s[i] * k + prior * (1 - k);
    }
    return out;
}

Entries present(const Values &v)
{
    return Entries(v.begin(), v.end());
}

Entries ema(const Values &v, int n)
{
    return emaOf(present(v), n); // the mean of the first n values, then the recursion
}

// Joins two series entry by entry; the result is absent where either side is. The loop runs over
// the length of a, so b must be at least as long.
template <class F> Entries combine(const Entries &a, const Entries &b, F f)
{
    Entries out = none(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] && b[i])
            out[i] = f(*a[i], *b[i]);
    return out;
}

// Twice the average less the average of the average. Both start at entry n - 1, and so does the
// result.
Entries dema(const Values &v, int n)
{
    const Entries e1 = ema(v, n);
    return combine(e1, emaOf(e1, n), [](double a, double b) { return 2 * a - b; });
}

Entries tema(const Values &v, int n)
{
    const Entries e1 = ema(v, n), e2 = emaOf(e1, n), e3 = emaOf(e2, n);
    // combine takes two series at a time, so 3 * e1 - 3 * e2 + e3 is built in two steps.
    const Entries d = combine(e1, e2, [](double a, double b) { return 3 * (a - b); });
    return combine(d, e3, [](double a, double b) { return a + b; });
}

// The recursion keeps (n - 1) / n of the previous result. One value more than the period is
// required: with n = 3, three values give nothing at all, while four give entries 2 and 3.
Entries smma(const Values &v, int n)
{
    Entries out = none(v.size());
    if (n < 1 || v.size() < std::size_t(n) + 1)
        return out;
    out[std::size_t(n) - 1] = *sma(v, n)[std::size_t(n) - 1];
    for (std::size_t i = std::size_t(n); i < v.size(); ++i)
        out[i] = (*out[i - 1] * (n - 1) + v[i]) / n;
    return out;
}

// The weights rise from 1 for the oldest value in the window to n for the newest. With n = 3 an
// entry is (1 * v[i - 2] + 2 * v[i - 1] + 3 * v[i]) / 6.
Entries lwma(const Values &v, int n)
{
    Entries out = none(v.size());
    if (n < 1)
        return out;
    for (std::size_t i = std::size_t(n) - 1; i < v.size(); ++i) {
        double sum = 0, weights = 0;
        for (int w = 1; w <= n; ++w) {
            sum += w * v[i + std::size_t(w) - std::size_t(n)];
            weights += w;
        }
        out[i] = sum / weights;
    }
    return out;
}

// --- bands -----------------------------------------------------------------------------------

Entries deviation(const Values &v, int n, const Entries &around)
{
    // The root of the mean squared distance from the given centre, divided by n and not by n - 1.
    Entries out = none(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!around[i])
            continue;
        double squares = 0;
        // The start of the window does not wrap because callers pass a centre that is absent
        // before entry n - 1. For a period below one their centre is absent everywhere, so this is
        // not reached.
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
            squares += (v[j] - *around[i]) * (v[j] - *around[i]);
        out[i] = std::sqrt(squares / n);
    }
    return out;
}

// The order is middle, upper, lower, and bbWd reads the bands by these positions.
Outputs boll(const Values &c, int n)
{
    const Entries middle = sma(c, n);
    const Entries d = deviation(c, n, middle);
    return {middle, combine(middle, d, [](double m, double x) { return m + 2 * x; }),
            combine(middle, d, [](double m, double x) { return m - 2 * x; })};
}

Entries stddev(const Values &c, int n)
{
    Entries mean = none(c.size());
    if (n >= 1)
        for (std::size_t i = std::size_t(n) - 1; i < c.size(); ++i) {
            double sum = 0;
            for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
                sum += c[j];
            mean[i] = sum / n;
        }
    return deviation(c, n, mean);
}

// The distance between the bands as a percentage of the middle: a middle of 50 with a deviation of
// 1 has bands at 52 and 48, which gives 8. A middle of zero leaves the entry absent.
Entries bbWd(const Values &c, int n)
{
    const Outputs b = boll(c, n);
    Entries out = none(c.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        if (b[0][i] && *b[0][i] != 0)
            out[i] = 100 * (*b[1][i] - *b[2][i]) / *b[0][i];
    return out;
}

// The caller must pass n >= 1 and i >= n - 1, as the window start is unsigned. Starting from v[i]
// is sound because that value belongs to the window.
double highest(const Values &v, std::size_t i, int n)
{
    double h = v[i];
    for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
        h = std::max(h, v[j]);
    return h;
}

double lowest(const Values &v, std::size_t i, int n)
{
    double l = v[i];
    for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
        l = std::min(l, v[j]);
    return l;
}

// The order is highest high, middle, lowest low. The middle is filled last since it is computed
// from the other two, and ichimoku takes only that one.
Outputs donchian(const Bars &b, int n)
{
    Outputs out(3, none(b.size()));
    if (n >= 1)
        for (std::size_t i = std::size_t(n) - 1; i < b.size(); ++i) {
            out[0][i] = highest(b.highs, i, n);
            out[2][i] = lowest(b.lows, i, n);
            out[1][i] = (*out[0][i] + *out[2][i]) / 2;
        }
    return out;
}

Outputs ichimoku(const Bars &b)
{
    const Entries conversion = donchian(b, 9)[1], base = donchian(b, 26)[1];
    const Entries source = donchian(b, 52)[1];
    // The spans are drawn 26 entries ahead, so they are 26 longer than the bars. The first spanA
    // comes from bar 25 and stands at entry 51; the first spanB comes from bar 51 and stands at
    // entry 77.
    Entries spanA = none(b.size() + 26), spanB = none(b.size() + 26);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (conversion[i] && base[i])
            spanA[i + 26] = (*conversion[i] + *base[i]) / 2;
        // The optional itself is copied, so an absent source gives an absent span.
        spanB[i + 26] = source[i];
    }
    return {conversion, base, spanA, spanB};
}

// The average runs from the very first bar and is summed afresh for each entry. A bar without
// positive volume weighs 1, so the divisor is above zero even for a walk with no volume.
Entries vwap(const Bars &b)
{
    Entries out = none(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        double sum = 0, weights = 0;
        for (std::size_t j = 0; j <= i; ++j) {
            const double w = b.volumes[j] > 0 ? b.volumes[j] : 1;
            sum += (b.highs[j] + b.lows[j] + b.closes[j]) / 3 * w;
            weights += w;
        }
        out[i] = sum / weights;
    }
    return out;
}

// --- oscillators -----------------------------------------------------------------------------

Outputs macd(const Values &c)
{
    // The line needs both averages, so it begins at entry 25, where the 26-value average does.
    const Entries line = combine(ema(c, 12), ema(c, 26), [](double a, double b) { return a - b; });
    Entries signal = none(c.size()), histogram = none(c.size());
    // The signal is an average over the present line entries only, hence the list of their
    // positions. Nine are needed, which puts the first signal at entry 33.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < c.size(); ++i)
        if (line[i])
            at.push_back(i);
    if (at.size() >= 9) {
        double sum = 0;
        for (int j = 0; j < 9; ++j)
            sum += *line[at[std::size_t(j)]];
        signal[at[8]] = sum / 9;
        // 0.2 is 2 / (9 + 1), the usual weight for nine values.
        for (std::size_t j = 9; j < at.size(); ++j)
            signal[at[j]] = *line[at[j]] * 0.2 + *signal[at[j - 1]] * 0.8;
    }
    for (std::size_t i = 0; i < c.size(); ++i)
        if (line[i] && signal[i])
            histogram[i] = 2 * (*line[i] - *signal[i]);
    return {line, signal, histogram};
}

// Where the close lies between the window's lowest low and highest high, in percent: a close of
// 11.5 between 10 and 12 gives 75. A window without any range gives 50 instead of dividing by
// zero.
Entries rawK(const Bars &b, int n)
{
    Entries k = none(b.size());
    if (n >= 1)
        for (std::size_t i = std::size_t(n) - 1; i < b.size(); ++i) {
            const double hh = highest(b.highs, i, n), ll = lowest(b.lows, i, n);
            k[i] = hh == ll ? 50 : 100 * (b.closes[i] - ll) / (hh - ll);
        }
    return k;
}

Outputs stoch(const Bars &b, int n)
{
    const Entries k = rawK(b, n);
    Entries d = none(b.size());
    // Starting at 2 keeps i - 2 from wrapping. The mean waits for three present values, so it
    // begins two entries after the first of them.
    for (std::size_t i = 2; i < b.size(); ++i)
        if (k[i - 2] && k[i - 1] && k[i])
            d[i] = (*k[i - 2] + *k[i - 1] + *k[i]) / 3;
    return {k, d};
}

Outputs kdj(const Bars &b, int n)
{
    const Entries raw = rawK(b, n);
    Outputs out(3, none(b.size()));
    // Both smoothed values start at 50 and stay there through the warm-up. A first raw value of 80
    // gives k = (100 + 80) / 3 = 60, d = (100 + 60) / 3 = 53.33 and a third output of 180 - 106.67
    // = 73.33.
    double k = 50, d = 50;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!raw[i])
            continue;
        k = (2 * k + *raw[i]) / 3;
        d = (2 * d + k) / 3;
        out[0][i] = k;
        out[1][i] = d;
        out[2][i] = 3 * k - 2 * d;
    }
    return out;
}

// The same position as rawK less 100, so it runs from -100 at the window's low to 0 at its high,
// and a window without range gives -50.
Entries williamsR(const Bars &b, int n)
{
    Entries out = none(b.size());
    if (n >= 1)
        for (std::size_t i = std::size_t(n) - 1; i < b.size(); ++i) {
            const double hh = highest(b.highs, i, n), ll = lowest(b.lows, i, n);
            out[i] = hh == ll ? -50 : -100 * (hh - b.closes[i]) / (hh - ll);
        }
    return out;
}

Entries cci(const Bars &b, int n)
{
    Values tp;
    for (std::size_t i = 0; i < b.size(); ++i)
        tp.push_back((b.highs[i] + b.lows[i] + b.closes[i]) / 3);
    Entries out = none(b.size());
    if (n < 1)
        return out;
    // In long double: an average rounded at the price level is off by more than the tolerance of
    // a calm market's short window.
    for (std::size_t i = std::size_t(n) - 1; i < b.size(); ++i) {
        long double total = 0;
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
            total += tp[j];
        const long double average = total / n;
        long double sum = 0;
        bool flat = true; // a flat window has no deviation, whatever the rounding of its average
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j) {
            // The operand is a long double, so std::abs keeps the extra precision that the average
            // was computed for.
            sum += std::abs(tp[j] - average);
            flat = flat && tp[j] == tp[i];
        }
        const long double md = flat ? 0 : sum / n;
        // With n = 3 and typical prices 1, 2, 3 the average is 2 and the mean deviation 2 / 3, so
        // the last entry is 1 / (0.015 * 2 / 3) = 100. No deviation gives 0.
        out[i] = md == 0 ? 0 : double((tp[i] - average) / (0.015L * md));
    }
    return out;
}

Entries awesomeOsc(const Bars &b)
{
    Values median;
    for (std::size_t i = 0; i < b.size(); ++i)
        median.push_back((b.highs[i] + b.lows[i]) / 2);
    // The short average is ready at entry 4 but the result waits for the long one, at entry 33.
    return combine(sma(median, 5), sma(median, 34), [](double a, double c) { return a - c; });
}

Entries rsi(const Values &c, int n)
{
    Entries out = none(c.size());
    if (n < 1 || c.size() < std::size_t(n) + 1)
        return out;
    // Entry 0 stays zero in both since it has no previous close, and the sums below start at 1.
    Values gain(c.size(), 0), loss(c.size(), 0);
    for (std::size_t j = 1; j < c.size(); ++j) {
        gain[j] = std::max(c[j] - c[j - 1], 0.0);
        loss[j] = std::max(c[j - 1] - c[j], 0.0);
    }
    double ag = 0, al = 0;
    for (int j = 1; j <= n; ++j) {
        ag += gain[std::size_t(j)];
        al += loss[std::size_t(j)];
    }
    ag /= n;
    al /= n;
    for (std::size_t i = std::size_t(n); i < c.size(); ++i) {
        // Entry n uses the plain means of the first n changes; only later entries fold in their
        // own change. Without this test the change at n would count twice.
        if (i > std::size_t(n)) {
            ag = (ag * (n - 1) + gain[i]) / n;
            al = (al * (n - 1) + loss[i]) / n;
        }
        // Without losses the result is 100, also when there were no gains either. An average gain
        // of 2 against a loss of 1 gives 100 - 100 / 3 = 66.67.
        out[i] = al == 0 ? 100 : 100 - 100 / (1 + ag / al);
    }
    return out;
}

// --- trend, volatility, volume ---------------------------------------------------------------

Values trueRanges(const Bars &b)
{
    // Entry 0 stays zero for want of a previous close, and the callers sum from 1. A gap widens
    // the range: after a close of 10, a bar from 12 to 13 has a range of 3, not 1.
    Values tr(b.size(), 0);
    for (std::size_t i = 1; i < b.size(); ++i)
        tr[i] = std::max({b.highs[i] - b.lows[i], std::abs(b.highs[i] - b.closes[i - 1]),
                          std::abs(b.lows[i] - b.closes[i - 1])});
    return tr;
}

Entries atr(const Bars &b, int n)
{
    Entries out = none(b.size());
    if (n < 1 || b.size() < std::size_t(n) + 1)
        return out;
    const Values tr = trueRanges(b);
    double sum = 0;
    for (int j = 1; j <= n; ++j)
        sum += tr[std::size_t(j)];
    // The seed is the mean of ranges 1 to n, so the first result is at entry n, one later than for
    // an average of closes.
    out[std::size_t(n)] = sum / n;
    for (std::size_t i = std::size_t(n) + 1; i < b.size(); ++i)
        out[i] = (*out[i - 1] * (n - 1) + tr[i]) / n;
    return out;
}

Outputs supertrend(const Bars &b, int n)
{
    const Entries a = atr(b, n);
    // The direction is present from the first bar, as 0 until the average range exists, while the
    // line is absent there.
    Entries line = none(b.size()), direction(b.size(), 0.0);
    int dir = 1;
    Opt previousUpper, previousLower;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!a[i])
            continue;
        const double mid = (b.highs[i] + b.lows[i]) / 2;
        const double bu = mid + 3 * *a[i], bl = mid - 3 * *a[i];
        // The upper band may only come down, unless the previous close went above it. From 110
        // with a new value of 112 it stays at 110 after a close of 108, but moves to 112 after a
        // close of 111. The lower band mirrors this. The check for a previous band comes first, so
        // i - 1 is not evaluated at entry 0.
        const double upper =
            previousUpper && bu >= *previousUpper && b.closes[i - 1] <= *previousUpper
                ? *previousUpper
                : bu;
        const double lower =
            previousLower && bl <= *previousLower && b.closes[i - 1] >= *previousLower
                ? *previousLower
                : bl;
        // A close between the bands keeps the direction, which starts as rising.
        if (b.closes[i] > upper)
            dir = 1;
        else if (b.closes[i] < lower)
            dir = -1;
        direction[i] = dir;
        line[i] = dir > 0 ? lower : upper;
        previousUpper = upper;
        previousLower = lower;
    }
    return {line, direction};
}

// A running sum and not a mean: each step drops 1 / n of the sum and adds the new value. adx
// divides two such sums by each other, so the scale cancels. The series must be longer than n,
// which adx checks before calling.
Values smoothed(const Values &v, int n)
{
    Values s(v.size(), 0);
    for (int j = 1; j <= n; ++j)
        s[std::size_t(n)] += v[std::size_t(j)];
    for (std::size_t i = std::size_t(n) + 1; i < v.size(); ++i)
        s[i] = s[i - 1] - s[i - 1] / n + v[i];
    return s;
}

Outputs adx(const Bars &b, int n)
{
    const std::size_t L = b.size();
    Outputs out(3, none(L));
    if (n < 1 || L < std::size_t(n) + 1)
        return out;
    Values plusDm(L, 0), minusDm(L, 0);
    for (std::size_t i = 1; i < L; ++i) {
        const double up = b.highs[i] - b.highs[i - 1], down = b.lows[i - 1] - b.lows[i];
        // At most one of the two movements counts for a bar, the larger one, and only if it is
        // positive. Equal movements count for neither.
        plusDm[i] = up > down && up > 0 ? up : 0;
        minusDm[i] = down > up && down > 0 ? down : 0;
    }
    const Values str = smoothed(trueRanges(b), n), sp = smoothed(plusDm, n),
                 sm = smoothed(minusDm, n);
    Entries dx = none(L);
    for (std::size_t i = std::size_t(n); i < L; ++i) {
        // Without any range there is nothing to divide by, so both lines and dx stay absent here.
        if (str[i] == 0)
            continue;
        const double p = 100 * sp[i] / str[i], m = 100 * sm[i] / str[i];
        out[0][i] = p;
        out[1][i] = m;
        dx[i] = p + m == 0 ? 0 : 100 * std::abs(p - m) / (p + m);
    }
    // The third output needs more than 2 * n bars, 29 for n = 14. With fewer, the first two
    // outputs are still returned.
    if (L <= 2 * std::size_t(n))
        return out;
    double sum = 0;
    // The sum runs over at most n values, from entry n to 2 * n - 1, and ends at the first absent
    // one; the divisor stays n.
    for (std::size_t j = std::size_t(n); j <= 2 * std::size_t(n) - 1 && dx[j]; ++j)
        sum += *dx[j];
    out[2][2 * std::size_t(n) - 1] = sum / n;
    // An absent dx counts as 0 here, so the average decays across a stretch without range and does
    // not stop.
    for (std::size_t i = 2 * std::size_t(n); i < L; ++i)
        out[2][i] = out[2][i - 1].value_or(0) * (n - 1) / n + dx[i].value_or(0) / n;
    return out;
}

Entries mfi(const Bars &b, int n)
{
    Entries out = none(b.size());
    if (n < 1 || b.size() < std::size_t(n) + 1)
        return out;
    Values flow;
    for (std::size_t i = 0; i < b.size(); ++i)
        flow.push_back((b.highs[i] + b.lows[i] + b.closes[i]) / 3 * b.volumes[i]);
    double pos = 0, neg = 0;
    for (int j = 1; j <= n; ++j) {
        const std::size_t i = std::size_t(j);
        // A bar is counted by its flow, price times volume, against the flow of the bar before.
        // Equal flows add to neither side.
        pos += flow[i] > flow[i - 1] ? flow[i] : 0;
        neg += flow[i] < flow[i - 1] ? flow[i] : 0;
    }
    pos /= n;
    neg /= n;
    for (std::size_t i = std::size_t(n); i < b.size(); ++i) {
        if (i > std::size_t(n)) {
            pos = pos * (n - 1) / n + (flow[i] > flow[i - 1] ? flow[i] / n : 0);
            neg = neg * (n - 1) / n + (flow[i] < flow[i - 1] ? flow[i] / n : 0);
        }
        out[i] = neg == 0 ? 100 : 100 - 100 / (1 + pos / neg);
    }
    return out;
}

// An unknown name gives an empty list, by which the data function finds operations that have no
// definition here. A known one gives at least one output, even for a single bar, where the entries
// may all be absent.
Outputs naive(const QString &op, const Bars &b, int n)
{
    if (op == "sma")
        return {sma(b.closes, n)};
    if (op == "ema")
        return {ema(b.closes, n)};
    if (op == "smma")
        return {smma(b.closes, n)};
    if (op == "lwma")
        return {lwma(b.closes, n)};
    if (op == "dema")
        return {dema(b.closes, n)};
    if (op == "tema")
        return {tema(b.closes, n)};
    if (op == "boll")
        return boll(b.closes, n);
    if (op == "donchian")
        return donchian(b, n);
    if (op == "ichimoku")
        return ichimoku(b);
    if (op == "vwap")
        return {vwap(b)};
    if (op == "supertrend")
        return supertrend(b, n);
    if (op == "rsi")
        return {rsi(b.closes, n)};
    if (op == "macd")
        return macd(b.closes);
    if (op == "stoch")
        return stoch(b, n);
    if (op == "kdj")
        return kdj(b, n);
    if (op == "williamsR")
        return {williamsR(b, n)};
    if (op == "cci")
        return {cci(b, n)};
    if (op == "awesomeOsc")
        return {awesomeOsc(b)};
    if (op == "atr")
        return {atr(b, n)};
    if (op == "adx")
        return adx(b, n);
    if (op == "bbWd")
        return {bbWd(b.closes, n)};
    if (op == "stddev")
        return {stddev(b.closes, n)};
    if (op == "mfi")
        return {mfi(b, n)};
    return {};
}

bool near(double a, double b)
{
    // The tolerance is relative above a magnitude of 1 and a fixed 1e-9 below it: at 50000 it is
    // 5e-5. A NaN on either side makes the comparison false.
    return std::abs(a - b) <= 1e-9 * std::max({std::abs(a), std::abs(b), 1.0});
}

} // namespace

class TestIndicatorReference : public QObject {
    Q_OBJECT
private slots:
    void matchesDefinition_data();
    void matchesDefinition();
};

void TestIndicatorReference::matchesDefinition_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("length");
    QTest::addColumn<Walk>("walk");
    const QStringList periodless = {"ichimoku", "vwap", "macd", "awesomeOsc"};
    for (const QString &op : operationNames()) {
        if (naive(op, randomBars(1, 1), 1).empty())
            continue; // no faster form than the definition itself
        // Operations with fixed periods get one row with period 0, which only their row name and
        // seed show; the others include 1, where windows hold a single value.
        const QList<int> periods =
            periodless.contains(op) ? QList<int>{0} : QList<int>{1, 2, 3, 9, 14, 50};
        for (const int n : periods)
            for (const auto &[walk, name] : {std::pair{Walk::smooth, "smooth"},
                                             {Walk::coarse, "coarse"},
                                             {Walk::calm, "calm"}})
                QTest::addRow("%s n=%d %s", qPrintable(op), n, name)
                    << op << n << (n == 3 ? 2600 : 700) << walk;
    }
}

void TestIndicatorReference::matchesDefinition()
{
    QFETCH(QString, operation);
    QFETCH(int, period);
    QFETCH(int, length);
    QFETCH(Walk, walk);
    // The period is mixed into the seed so that each period sees its own walks, while every run
    // repeats the same ones.
    for (const unsigned seed : {11u, 12u}) {
        const Bars bars = randomBars(std::size_t(length), seed * 31 + unsigned(period), walk);
        const Outputs fast = run(operation, bars, period);
        const Outputs plain = naive(operation, bars, period);
        // The sizes are compared before any entry is read, because the loops index both results by
        // the size of the fast one.
        QCOMPARE(fast.size(), plain.size());
        for (std::size_t k = 0; k < fast.size(); ++k) {
            QCOMPARE(fast[k].size(), plain[k].size());
            for (std::size_t i = 0; i < fast[k].size(); ++i) {
                // An entry must be present in both or in neither, so a warm-up one entry too long
                // or too short fails even where all shared values agree.
                const bool same = fast[k][i].has_value() == plain[k][i].has_value() &&
                                  (!fast[k][i] || near(*fast[k][i], *plain[k][i]));
                QVERIFY2(same,
                         qPrintable(
                             QStringLiteral("output %1 entry %2: %3 against %4")
                                 .arg(k)
                                 .arg(i)
                                 .arg(fast[k][i] ? QString::number(*fast[k][i], 'g', 17) : "-")
                                 .arg(plain[k][i] ? QString::number(*plain[k][i], 'g', 17) : "-")));
            }
        }
    }
}

// No widget is used, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestIndicatorReference)
#include "tst_indicator_reference.moc"
