// Every operation of the indicator library against its definition worked out in long double, over
// a million bars of a calm seeded random walk (a quiet currency pair: a price level large against
// the moves, where running sums lose their accuracy first).
#include "indicator_runner.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <tuple>

using namespace IndicatorTest;

namespace {

using Exact = std::vector<long double>; // NaN where the entry is absent
// NaN carries through arithmetic, so a result worked out from an absent entry is absent too. The
// comparison reads presence back with isnan, which means a definition must not produce NaN for an
// entry the library does give.
constexpr long double none = std::numeric_limits<long double>::quiet_NaN();

// The definition's values and, per entry, the size an error is measured against.
struct Reference {
    // One vector per output line, in the order in which the library returns its lines, as
    // millionBars pairs them by index.
    std::vector<Exact> outputs;
    // Must match outputs in count and length. A scale is read only where the output is present,
    // and there it has to be above zero, since the error is divided by it.
    std::vector<Exact> scales;
};

// Built on the first call and shared by every row, so all operations are measured on the same
// bars.
const Bars &calmMillion()
{
    static const Bars bars = [] {
        Bars b;
        // The fixed seed repeats the walk from run to run. The distributions may give other
        // numbers under another standard library, and so does changing the order of the draws
        // below.
        std::mt19937_64 random(20261216);
        std::normal_distribution<double> move(0.0, 0.0005);
        std::uniform_real_distribution<double> reach(0.0, 0.0008);
        std::uniform_int_distribution<int> volume(0, 5000);
        double close = 1.1;
        for (int i = 0; i < 1'000'000; ++i) {
            // Each bar opens at the close before it. The high and low then reach outwards from
            // open and close, so the close always lies within the range of its bar.
            const double open = close;
            close += move(random);
            b.closes.push_back(close);
            b.highs.push_back(std::max(open, close) + reach(random));
            b.lows.push_back(std::min(open, close) - reach(random));
            // Volume 0 can be drawn, about 200 times in a million bars, which exercises the
            // substitute weight in vwap.
            b.volumes.push_back(volume(random));
        }
        return b;
    }();
    return bars;
}

Exact absentExact(std::size_t length)
{
    return Exact(length, none);
}

// The floor keeps the scale from shrinking with values that pass through 0. With floor 1, a value
// of 0.02 that is off by 1e-13 has an error of 1e-13, not 5e-12. Floor 0 gives the plain relative
// error and suits only values that stay away from 0.
Exact scaleOf(const Exact &values, long double floor)
{
    Exact scale(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        scale[i] = std::max(std::abs(values[i]), floor);
    return scale;
}

long double typical(const Bars &b, std::size_t i)
{
    // The cast on the first term is enough: the sum runs from left to right, so each addition is
    // already in long double.
    return ((long double)b.highs[i] + b.lows[i] + b.closes[i]) / 3;
}

// The largest price of the bars: results that are differences of prices (momentum, MACD, the
// awesome oscillator) are measured against it, as their values near 0 carry the rounding of the
// prices they are taken from.
long double largestPrice(const Bars &b)
{
    // Searching the highs suffices, as no close or low of these bars lies above the high of its
    // bar.
    return *std::max_element(b.highs.begin(), b.highs.end());
}

// Window mean and population deviation of the closes, from the window itself; worked out once for
// the three operations that use them.
struct Statistics {
    Exact mean, deviation;
};

// The results are kept by window length alone, so every call must pass the same bars. The returned
// reference stays valid when other lengths are added, because a std::map does not move its
// entries.
const Statistics &windowStatistics(const Bars &b, int n)
{
    static std::map<int, Statistics> made;
    // Adds an empty entry if there is none for n and reports whether it did; only a fresh one has
    // to be filled.
    auto [it, fresh] = made.try_emplace(n);
    if (!fresh)
        return it->second;
    const std::size_t length = b.size();
    Exact &mean = it->second.mean;
    Exact &deviation = it->second.deviation;
    mean = absentExact(length);
    deviation = absentExact(length);
    // The first full window ends at n - 1: for n = 20, entry 19 covers bars 0 to 19. Each window
    // is summed afresh, so no rounding is carried from one bar to the next.
    for (std::size_t i = std::size_t(n) - 1; i < length; ++i) {
        long double sum = 0;
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
            sum += b.closes[j];
        const long double m = sum / n;
        // A second pass around the finished mean avoids subtracting two large, nearly equal
        // numbers, which is what a mean of squares less the squared mean would do at prices near
        // 1.1 with moves near 0.0005.
        long double squares = 0;
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
            squares += (b.closes[j] - m) * (b.closes[j] - m);
        mean[i] = m;
        deviation[i] = std::sqrt(squares / n);
    }
    return it->second;
}

Reference boll(const Bars &b, int n)
{
    const auto &[mean, deviation] = windowStatistics(b, n);
    // Both bands start as copies of the mean, so the entries before the first full window stay
    // absent.
    Exact upper = mean, lower = mean;
    for (std::size_t i = 0; i < b.size(); ++i) {
        upper[i] += 2 * deviation[i];
        lower[i] -= 2 * deviation[i];
    }
    // The middle is measured against the deviation, the bands against their distance from it.
    Exact distance = deviation;
    for (long double &d : distance)
        d *= 2;
    return {{mean, upper, lower}, {deviation, distance, distance}};
}

Reference stddev(const Bars &b, int n)
{
    // The deviation is its own scale, which makes this a relative error and needs windows whose
    // closes are not all equal.
    const Exact &deviation = windowStatistics(b, n).deviation;
    return {{deviation}, {deviation}};
}

Reference bbWd(const Bars &b, int n)
{
    const auto &[mean, deviation] = windowStatistics(b, n);
    Exact width(b.size());
    // The bands lie 2 deviations on either side of the mean, so their distance is 4 deviations,
    // and 400 turns it into percent of the mean. A deviation of 0.001 at a mean of 1.1 gives about
    // 0.364.
    for (std::size_t i = 0; i < b.size(); ++i)
        width[i] = 400 * deviation[i] / mean[i];
    return {{width}, {width}};
}

// (previous * (n - 1) + value) / n from entry `first`, which is `start`.
Exact wilder(const Exact &values, int n, std::size_t first, long double start)
{
    Exact out = absentExact(values.size());
    // Entries before `first` stay absent. From here each value depends on the one before, so a NaN
    // among the later inputs would spread to the end.
    out[first] = start;
    for (std::size_t i = first + 1; i < values.size(); ++i)
        out[i] = (out[i - 1] * (n - 1) + values[i]) / n;
    return out;
}

Exact trueRanges(const Bars &b)
{
    // Bar 0 has no previous close and keeps 0; the callers start their sums at entry 1.
    Exact tr(b.size(), 0);
    for (std::size_t i = 1; i < b.size(); ++i) {
        const long double previous = b.closes[i - 1];
        // A gap counts as range: with high 1.1010, low 1.1000 and a previous close of 1.0990 the
        // result is 0.0020, not the bar's own 0.0010.
        tr[i] = std::max({(long double)b.highs[i] - b.lows[i], std::abs(b.highs[i] - previous),
                          std::abs(b.lows[i] - previous)});
    }
    return tr;
}

// The start value is the mean of the ranges 1 to n, so the first result is at entry n and not n -
// 1. At least n + 1 bars are needed.
Exact atrOf(const Bars &b, int n)
{
    const Exact tr = trueRanges(b);
    long double sum = 0;
    for (int j = 1; j <= n; ++j)
        sum += tr[std::size_t(j)];
    return wilder(tr, n, std::size_t(n), sum / n);
}

Reference atr(const Bars &b, int n)
{
    const Exact a = atrOf(b, n);
    // Only present entries are divided by this scale, and the average of ranges is above zero on
    // these bars.
    return {{a}, {scaleOf(a, 0)}};
}

Reference smma(const Bars &b, int n)
{
    const Exact closes(b.closes.begin(), b.closes.end());
    // Closes need no previous bar, so the start value includes entry 0 and the first result is at
    // n - 1, one earlier than for the atr.
    long double sum = 0;
    for (int j = 0; j < n; ++j)
        sum += closes[std::size_t(j)];
    Exact s = wilder(closes, n, std::size_t(n) - 1, sum / n);
    return {{s}, {scaleOf(s, 0)}};
}

// 100 * up / (up + down), or 100 without down, from two Wilder averages of per-bar amounts.
Exact strengthIndex(const Exact &up, const Exact &down, int n)
{
    // Entry 0 is left out of both sums, as a change needs the bar before it. The first result is
    // therefore at entry n.
    long double upSum = 0, downSum = 0;
    for (int j = 1; j <= n; ++j) {
        upSum += up[std::size_t(j)];
        downSum += down[std::size_t(j)];
    }
    const Exact u = wilder(up, n, std::size_t(n), upSum / n);
    const Exact d = wilder(down, n, std::size_t(n), downSum / n);
    Exact out = absentExact(up.size());
    // Without a down average the result is 100, even if the up average is 0 as well. Otherwise an
    // up of 3 against a down of 1 gives 100 - 100 / 4 = 75.
    for (std::size_t i = std::size_t(n); i < up.size(); ++i)
        out[i] = d[i] == 0 ? 100 : 100 - 100 / (1 + u[i] / d[i]);
    return out;
}

Reference rsi(const Bars &b, int n)
{
    Exact gain(b.size(), 0), loss(b.size(), 0);
    for (std::size_t i = 1; i < b.size(); ++i) {
        const long double change = (long double)b.closes[i] - b.closes[i - 1];
        // A rise fills only the gain and a fall only the loss, both as amounts of zero or more; an
        // unchanged close adds 0 to both.
        gain[i] = std::max(change, 0.0L);
        loss[i] = std::max(-change, 0.0L);
    }
    const Exact r = strengthIndex(gain, loss, n);
    // The index runs from 0 to 100, so errors are measured against that full span and a value near
    // 0 does not tighten the demand.
    return {{r}, {Exact(b.size(), 100)}};
}

Reference mfi(const Bars &b, int n)
{
    // Flows are compared as the library computes them: a tie there is a tie here.
    auto flow = [&](std::size_t i) {
        // Worked out in double, with the multiplication by 1.0 / 3 in this place, because another
        // order of operations could round two equal flows apart and move a whole bar's flow to one
        // side.
        return (b.highs[i] + b.lows[i] + b.closes[i]) * (1.0 / 3) * b.volumes[i];
    };
    Exact positive(b.size(), 0), negative(b.size(), 0);
    for (std::size_t i = 1; i < b.size(); ++i) {
        const double current = flow(i), previous = flow(i - 1);
        // Only the choice of side uses the rounded flows; the amount that is added is the long
        // double one. A tie goes to neither side.
        positive[i] = current > previous ? typical(b, i) * b.volumes[i] : 0;
        negative[i] = current < previous ? typical(b, i) * b.volumes[i] : 0;
    }
    const Exact m = strengthIndex(positive, negative, n);
    return {{m}, {Exact(b.size(), 100)}};
}

Reference supertrend(const Bars &b, int n)
{
    const Exact a = atrOf(b, n);
    // The direction is 0 and not absent before entry n, so the library has to deliver a 0 there
    // too.
    Exact line = absentExact(b.size()), direction(b.size(), 0);
    int dir = 1;
    bool started = false;
    long double previousUpper = 0, previousLower = 0;
    for (std::size_t i = std::size_t(n); i < b.size(); ++i) {
        const long double mid = ((long double)b.highs[i] + b.lows[i]) / 2;
        const long double basicUpper = mid + 3 * a[i], basicLower = mid - 3 * a[i];
        // The upper band may only fall while the previous close stays at or below it. With a
        // previous band of 1.105 and a new basic band of 1.107, a previous close of 1.104 keeps
        // 1.105, while one of 1.106 lets the band move to 1.107. The lower band mirrors this.
        const long double upper =
            started && basicUpper >= previousUpper && b.closes[i - 1] <= previousUpper
                ? previousUpper
                : basicUpper;
        const long double lower =
            started && basicLower <= previousLower && b.closes[i - 1] >= previousLower
                ? previousLower
                : basicLower;
        // The close is tested against the bands of its own bar, after they were carried over.
        // Between the bands the direction of the bar before is kept.
        if (b.closes[i] > upper)
            dir = 1;
        else if (b.closes[i] < lower)
            dir = -1;
        direction[i] = dir;
        // In a rise the line is the lower band, in a fall the upper one, so it changes sides on
        // the very bar that turns the direction.
        line[i] = dir > 0 ? lower : upper;
        previousUpper = upper;
        previousLower = lower;
        started = true;
    }
    // The line is measured against the distance of the bands from the middle price.
    Exact bandScale(b.size(), 0);
    // The zeros left before entry n are never divided by, as the line is absent there.
    for (std::size_t i = std::size_t(n); i < b.size(); ++i)
        bandScale[i] = 3 * a[i];
    return {{line, direction}, {bandScale, Exact(b.size(), 1)}};
}

Reference adx(const Bars &b, int n)
{
    const std::size_t length = b.size();
    Exact plusMove(length, 0), minusMove(length, 0);
    for (std::size_t i = 1; i < length; ++i) {
        const long double up = (long double)b.highs[i] - b.highs[i - 1];
        const long double down = (long double)b.lows[i - 1] - b.lows[i];
        // Only the larger of the two moves counts, and only if it is positive. Equal moves, as
        // well as a bar inside the one before, count for neither side.
        plusMove[i] = up > down && up > 0 ? up : 0;
        minusMove[i] = down > up && down > 0 ? down : 0;
    }
    // Smooths a running sum instead of a mean: each step drops one n-th of the sum and adds the
    // new value. The sums are n times the averages, and that factor cancels when plus and minus
    // are divided by range.
    auto smoothed = [&](const Exact &values) {
        Exact s(length, 0);
        for (int j = 1; j <= n; ++j)
            s[std::size_t(n)] += values[std::size_t(j)];
        for (std::size_t i = std::size_t(n) + 1; i < length; ++i)
            s[i] = s[i - 1] - s[i - 1] / n + values[i];
        return s;
    };
    const Exact range = smoothed(trueRanges(b)), plus = smoothed(plusMove),
                minus = smoothed(minusMove);
    Exact plusDi = absentExact(length), minusDi = absentExact(length), dx(length);
    for (std::size_t i = std::size_t(n); i < length; ++i) {
        plusDi[i] = 100 * plus[i] / range[i];
        minusDi[i] = 100 * minus[i] / range[i];
        dx[i] = 100 * std::abs(plusDi[i] - minusDi[i]) / (plusDi[i] + minusDi[i]);
    }
    long double sum = 0;
    // The first dx is at entry n, so its first n values end at 2n - 1. For n = 14 they are entries
    // 14 to 27, and the average starts at 27.
    for (std::size_t j = std::size_t(n); j < 2 * std::size_t(n); ++j)
        sum += dx[j];
    const Exact average = wilder(dx, n, 2 * std::size_t(n) - 1, sum / n);
    const Exact hundred(length, 100);
    return {{plusDi, minusDi, average}, {hundred, hundred, hundred}};
}

Reference cci(const Bars &b, int n)
{
    const std::size_t length = b.size();
    Exact out = absentExact(length);
    // A typical price near 1.1 rounds by up to about 1e-16. Divided by 0.015 times a deviation of
    // 0.001 that becomes about 7e-12, more than the tolerance for results near 0, so the rounding
    // has to be shared with the library.
    Exact tp(length);
    for (std::size_t i = 0; i < length; ++i)
        tp[i] = (b.highs[i] + b.lows[i] + b.closes[i]) / 3; // rounded as the library rounds it
    for (std::size_t i = std::size_t(n) - 1; i < length; ++i) {
        long double sum = 0;
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
            sum += tp[j];
        const long double average = sum / n;
        long double deviation = 0;
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
            deviation += std::abs(tp[j] - average);
        // The sum of absolute distances divided by n is the mean deviation, so 0.015 times that
        // mean is the unit of the result.
        out[i] = (tp[i] - average) / (0.015L * deviation / n);
    }
    return {{out}, {scaleOf(out, 1)}};
}

Reference roc(const Bars &b, int n)
{
    Exact out = absentExact(b.size());
    for (std::size_t i = std::size_t(n); i < b.size(); ++i) {
        // Held in long double, so the difference and the quotient below are worked out in long
        // double too. Entry n is the first with a close n bars earlier.
        const long double earlier = b.closes[i - std::size_t(n)];
        out[i] = 100 * (b.closes[i] - earlier) / earlier;
    }
    return {{out}, {scaleOf(out, 1)}};
}

Reference awesomeOsc(const Bars &b, int)
{
    Exact out = absentExact(b.size());
    // Needs i to be at least count - 1, or the start of the window would wrap around below 0.
    auto mean = [&](std::size_t i, std::size_t count) {
        long double sum = 0;
        for (std::size_t j = i + 1 - count; j <= i; ++j)
            sum += ((long double)b.highs[j] + b.lows[j]) / 2;
        return sum / count;
    };
    // The longer window of 34 bars is first full at entry 33; the mean of 5 is taken from the same
    // entry on.
    for (std::size_t i = 33; i < b.size(); ++i)
        out[i] = mean(i, 5) - mean(i, 34);
    // A difference of two averages: measured against the price level.
    return {{out}, {Exact(b.size(), largestPrice(b))}};
}

Reference kdj(const Bars &b, int n)
{
    const std::size_t length = b.size();
    Exact k = absentExact(length), d = absentExact(length), j = absentExact(length);
    // Both averages start at 50 before the first full window, so the first result is already
    // blended. A first raw value of 80 gives k = (100 + 80) / 3 = 60, d = (100 + 60) / 3 = 53.33
    // and j = 180 - 106.67 = 73.33.
    long double kk = 50, dd = 50;
    for (std::size_t i = std::size_t(n) - 1; i < length; ++i) {
        long double highest = b.highs[i], lowest = b.lows[i];
        for (std::size_t w = i + 1 - std::size_t(n); w <= i; ++w) {
            highest = std::max<long double>(highest, b.highs[w]);
            lowest = std::min<long double>(lowest, b.lows[w]);
        }
        // A window without a range has no position for the close, so the middle value 50 stands in
        // for the division by 0.
        const long double raw =
            highest == lowest ? 50 : 100 * (b.closes[i] - lowest) / (highest - lowest);
        kk = (2 * kk + raw) / 3;
        // Uses the k just updated, so this order matters. Weighted 3 to -2, j can leave the span
        // from 0 to 100.
        dd = (2 * dd + kk) / 3;
        k[i] = kk;
        d[i] = dd;
        j[i] = 3 * kk - 2 * dd;
    }
    const Exact hundred(length, 100);
    return {{k, d, j}, {hundred, hundred, hundred}};
}

Exact closesOf(const Bars &b)
{
    return Exact(b.closes.begin(), b.closes.end());
}

Exact meanOver(const Exact &values, int n)
{
    // An absent value inside a window makes its mean absent, and as each window is summed afresh
    // the effect ends with that window.
    Exact out = absentExact(values.size());
    for (std::size_t i = std::size_t(n) - 1; i < values.size(); ++i) {
        long double sum = 0;
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
            sum += values[j];
        out[i] = sum / n;
    }
    return out;
}

// The ema of a series complete from `first` on, starting at the mean of its first n entries from
// there (for the ema of an ema: at that ema's own first value).
Exact emaFrom(const Exact &values, int n, std::size_t first, bool startAtMean = true)
{
    Exact out = absentExact(values.size());
    // For n = 14 the weight of the newest value is 2 / 15.
    const long double k = 2.0L / (n + 1);
    long double e = values[first];
    std::size_t start = first;
    if (startAtMean) {
        long double sum = 0;
        for (std::size_t j = first; j < first + std::size_t(n); ++j)
            sum += values[j];
        e = sum / n;
        // The mean stands at the last entry it covers: with first = 0 and n = 12 the series starts
        // at entry 11. Without the mean it starts at `first` itself.
        start = first + std::size_t(n) - 1;
    }
    out[start] = e;
    for (std::size_t i = start + 1; i < values.size(); ++i) {
        // The state e runs through all later entries, so an absent value after `start` would make
        // the rest absent.
        e = values[i] * k + e * (1 - k);
        out[i] = e;
    }
    return out;
}

Exact relativeScale(const Exact &values)
{
    // Meant for results at the price level, which stay far from 0 on these bars.
    return scaleOf(values, 0);
}

Reference sma(const Bars &b, int n)
{
    const Exact m = meanOver(closesOf(b), n);
    return {{m}, {relativeScale(m)}};
}

Reference ema(const Bars &b, int n)
{
    const Exact e = emaFrom(closesOf(b), n, 0);
    return {{e}, {relativeScale(e)}};
}

Reference lwma(const Bars &b, int n)
{
    Exact out = absentExact(b.size());
    for (std::size_t i = std::size_t(n) - 1; i < b.size(); ++i) {
        long double sum = 0;
        // The oldest close of the window has weight 1 and the newest, at bar i, weight n. The
        // weights add up to n * (n + 1) / 2, which is 105 for n = 14.
        for (int w = 1; w <= n; ++w)
            sum += (long double)b.closes[i + 1 - std::size_t(n) + std::size_t(w - 1)] * w;
        out[i] = sum / (n * (n + 1) / 2.0L);
    }
    return {{out}, {relativeScale(out)}};
}

// dema (Depth 2) and tema (Depth 3) from the chain of emas.
template <int Depth> Reference chained(const Bars &b, int n)
{
    // Each further ema starts at the first value of the one before, so all three begin at this
    // entry and deeper chains bring no extra delay. They are equal there, so dema and tema both
    // start at the plain ema.
    const std::size_t first = std::size_t(n) - 1;
    const Exact e1 = emaFrom(closesOf(b), n, 0);
    const Exact e2 = emaFrom(e1, n, first, false);
    const Exact e3 = emaFrom(e2, n, first, false);
    Exact out = absentExact(b.size());
    for (std::size_t i = first; i < b.size(); ++i)
        out[i] = Depth == 2 ? 2 * e1[i] - e2[i] : 3 * (e1[i] - e2[i]) + e3[i];
    return {{out}, {relativeScale(out)}};
}

Reference envelopes(const Bars &b, int n)
{
    const Exact m = meanOver(closesOf(b), n);
    Exact upper = m, lower = m;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // The bands lie 1 percent above and below the mean; absent entries stay absent when
        // multiplied.
        upper[i] *= 1.01L;
        lower[i] *= 0.99L;
    }
    return {{m, upper, lower}, {relativeScale(m), relativeScale(upper), relativeScale(lower)}};
}

// Highest high and lowest low of the window of n bars ending at i.
std::pair<long double, long double> rangeAt(const Bars &b, std::size_t i, int n)
{
    // Callers keep i at n - 1 or later, because the unsigned start of the window would wrap around
    // otherwise.
    long double highest = b.highs[i], lowest = b.lows[i];
    for (std::size_t w = i + 1 - std::size_t(n); w <= i; ++w) {
        highest = std::max<long double>(highest, b.highs[w]);
        lowest = std::min<long double>(lowest, b.lows[w]);
    }
    return {highest, lowest};
}

Exact midpoints(const Bars &b, int n, std::size_t shift)
{
    // The result is longer than the bars by the shift, so the values of the last bars have room
    // ahead of them. With n = 52 and a shift of 26 the first value is at entry 51 + 26 = 77.
    Exact out = absentExact(b.size() + shift);
    for (std::size_t i = std::size_t(n) - 1; i < b.size(); ++i) {
        const auto [highest, lowest] = rangeAt(b, i, n);
        out[i + shift] = (highest + lowest) / 2;
    }
    return out;
}

Reference donchian(const Bars &b, int n)
{
    Exact upper = absentExact(b.size()), lower = upper;
    for (std::size_t i = std::size_t(n) - 1; i < b.size(); ++i)
        std::tie(upper[i], lower[i]) = rangeAt(b, i, n);
    const Exact middle = midpoints(b, n, 0);
    return {{upper, middle, lower},
            {relativeScale(upper), relativeScale(middle), relativeScale(lower)}};
}

Reference ichimoku(const Bars &b, int)
{
    // The period argument is ignored; the windows are fixed at 9, 26 and 52 bars.
    const Exact conversion = midpoints(b, 9, 0), base = midpoints(b, 26, 0),
                spanB = midpoints(b, 52, 26);
    Exact spanA = absentExact(b.size() + 26);
    // Runs over every bar: while the 26-bar base is absent the sum is NaN, so span A begins by
    // itself at 25 + 26 = 51.
    for (std::size_t i = 0; i < b.size(); ++i)
        spanA[i + 26] = (conversion[i] + base[i]) / 2;
    return {{conversion, base, spanA, spanB},
            {relativeScale(conversion), relativeScale(base), relativeScale(spanA),
             relativeScale(spanB)}};
}

Reference vwap(const Bars &b, int)
{
    Exact out(b.size());
    long double weighted = 0, weights = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // A bar without volume weighs 1, so the divisor is above zero from the first bar on and
        // bars that all lack volume give a plain mean.
        const long double weight = b.volumes[i] > 0 ? b.volumes[i] : 1;
        weighted += typical(b, i) * weight;
        weights += weight;
        out[i] = weighted / weights;
    }
    return {{out}, {relativeScale(out)}};
}

// The house parabolic stop and reverse: step n / 100, factor up to 2.0, the marks cap the stop.
Reference psar(const Bars &b, int n)
{
    const std::size_t length = b.size();
    const long double step = n / 100.0L;
    Exact out = absentExact(length);
    bool rising = b.highs[1] > b.lows[1];
    // The stop starts at the far end of bar 0, so two bars are needed. Entry 0 stays absent and
    // the first stop is at entry 1.
    long double sar = rising ? b.lows[0] : b.highs[0];
    out[1] = sar;
    long double extreme = rising ? b.lows[1] : b.highs[1];
    long double lowMark = b.highs[1], highMark = b.lows[1], factor = step;
    for (std::size_t i = 2; i < length; ++i) {
        const long double high = b.highs[i], low = b.lows[i];
        // The stop closes a part `factor` of its distance to the extreme. The caps below use marks
        // of earlier bars only, as this bar enters its mark at the end of the loop.
        sar += factor * (extreme - sar);
        if (rising && low < sar && lowMark < sar)
            sar = lowMark;
        if (!rising && high > sar && highMark > sar)
            sar = highMark;
        out[i] = sar;
        // The turn is judged by the stop of the bar before, not by the one just written for this
        // bar.
        const long double previous = out[i - 1];
        if (rising ? high > extreme : low < extreme) {
            extreme = rising ? high : low;
            // The factor grows only on a bar that sets a new extreme, by 0.02 a time for period 2.
            factor = std::min(factor + step, 2.0L);
        }
        if (rising ? low < previous : high > previous) {
            if (rising)
                lowMark = high;
            else
                highMark = low;
            // Entry i is already written, so the stop on the new side first shows at entry i + 1.
            // As stop and extreme are equal here, the next step adds nothing and the stop stays
            // until a cap or a new extreme moves it.
            sar = extreme = rising ? high : low;
            factor = step;
            rising = !rising;
        } else if (rising) {
            lowMark = std::min(lowMark, low);
        } else {
            highMark = std::max(highMark, high);
        }
    }
    return {{out}, {relativeScale(out)}};
}

Reference macd(const Bars &b, int)
{
    const Exact closes = closesOf(b);
    const Exact fast = emaFrom(closes, 12, 0), slow = emaFrom(closes, 26, 0);
    Exact line = absentExact(b.size());
    // The line waits for the slower average, whose first value is at entry 25, although the faster
    // one exists from entry 11.
    for (std::size_t i = 25; i < b.size(); ++i)
        line[i] = fast[i] - slow[i];
    const Exact signal = emaFrom(line, 9, 25); // its weight 2 / 10 is the 0.2 of the library
    Exact histogram = absentExact(b.size());
    // The signal starts at the mean of the line's first 9 values, entries 25 to 33, so 33 is the
    // first with both. The histogram is twice the difference.
    for (std::size_t i = 33; i < b.size(); ++i)
        histogram[i] = 2 * (line[i] - signal[i]);
    const Exact level(b.size(), largestPrice(b));
    return {{line, signal, histogram}, {level, level, level}};
}

// %K of the window ending at i, 50 for a window without a range.
long double rawStochastic(const Bars &b, std::size_t i, int n)
{
    const auto [highest, lowest] = rangeAt(b, i, n);
    return highest == lowest ? 50 : 100 * (b.closes[i] - lowest) / (highest - lowest);
}

Reference stoch(const Bars &b, int n)
{
    Exact k = absentExact(b.size()), d = k;
    for (std::size_t i = std::size_t(n) - 1; i < b.size(); ++i)
        k[i] = rawStochastic(b, i, n);
    // Three values of k are needed and the first is at n - 1, so d starts at n + 1. For n = 14
    // that is entry 15.
    for (std::size_t i = std::size_t(n) + 1; i < b.size(); ++i)
        d[i] = (k[i - 2] + k[i - 1] + k[i]) / 3;
    const Exact hundred(b.size(), 100);
    return {{k, d}, {hundred, hundred}};
}

Reference williamsR(const Bars &b, int n)
{
    Exact out = absentExact(b.size());
    // Shifts the span to -100 up to 0; a window without a range gives -50.
    for (std::size_t i = std::size_t(n) - 1; i < b.size(); ++i)
        out[i] = rawStochastic(b, i, n) - 100;
    return {{out}, {Exact(b.size(), 100)}};
}

Reference momentum(const Bars &b, int n)
{
    Exact out = absentExact(b.size());
    // The cast makes the subtraction run in long double, so nothing is lost where two nearly equal
    // closes cancel.
    for (std::size_t i = std::size_t(n); i < b.size(); ++i)
        out[i] = (long double)b.closes[i] - b.closes[i - std::size_t(n)];
    return {{out}, {Exact(b.size(), largestPrice(b))}};
}

Reference obv(const Bars &b, int)
{
    Exact out(b.size());
    long double balance = 0;
    out[0] = 0;
    for (std::size_t i = 1; i < b.size(); ++i) {
        // An unchanged close leaves the balance alone. The volumes are whole numbers of at most
        // 5000, so a million of them stay below 5e9 and the sum is exact.
        if (b.closes[i] != b.closes[i - 1])
            balance += b.closes[i] > b.closes[i - 1] ? b.volumes[i] : -b.volumes[i];
        out[i] = balance;
    }
    return {{out}, {scaleOf(out, 1)}};
}

using Definition = Reference (*)(const Bars &, int);

} // namespace

// Lets a function pointer travel through the test table's columns and QFETCH. The macro
// specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Definition)

class TestIndicatorAccuracy : public QObject {
    Q_OBJECT
private slots:
    void millionBars_data();
    void millionBars();
};

void TestIndicatorAccuracy::millionBars_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("period");
    QTest::addColumn<Definition>("definition");
    QTest::addColumn<double>("tolerance"); // of the entry's scale
    struct Row {
        const char *operation;
        int period;
        Definition definition;
        // Holds for each row that names no tolerance. For the middle of boll it is strict: with a
        // deviation of 0.001 it allows 1e-15, only a few units in the last place of a price near
        // 1.1.
        double tolerance = 1e-12;
    };
    // Period 0 marks operations whose definition ignores the argument. For psar the number is the
    // step in hundredths, so 2 means 0.02.
    const Row rows[] = {
        {"sma", 14, sma},
        {"ema", 14, ema},
        {"smma", 14, smma},
        {"lwma", 14, lwma},
        {"dema", 14, chained<2>},
        {"tema", 14, chained<3>},
        {"boll", 20, boll},
        // the deviation kernels keep the deviation itself within a few hundred units in its last
        // place
        {"stddev", 20, stddev, 1e-13},
        {"bbWd", 20, bbWd, 1e-13},
        {"envelopes", 14, envelopes},
        {"donchian", 20, donchian},
        {"ichimoku", 0, ichimoku},
        {"vwap", 0, vwap},
        {"supertrend", 10, supertrend},
        {"psar", 2, psar},
        {"rsi", 14, rsi},
        {"macd", 0, macd},
        {"stoch", 14, stoch},
        {"kdj", 9, kdj},
        {"williamsR", 14, williamsR},
        {"cci", 20, cci},
        {"roc", 14, roc},
        {"momentum", 14, momentum},
        {"awesomeOsc", 0, awesomeOsc},
        {"atr", 14, atr},
        {"adx", 14, adx},
        {"obv", 0, obv},
        {"mfi", 14, mfi},
    };
    for (const Row &row : rows)
        QTest::newRow(row.operation)
            << row.operation << row.period << row.definition << row.tolerance;
}

void TestIndicatorAccuracy::millionBars()
{
    QFETCH(QString, operation);
    QFETCH(int, period);
    QFETCH(Definition, definition);
    QFETCH(double, tolerance);
    const Bars &bars = calmMillion();
    const Outputs fast = run(operation, bars, period);
    const Reference exact = definition(bars, period);
    // Checked before the loops, since a failed QCOMPARE leaves the function and the indexing below
    // relies on equal counts.
    QCOMPARE(fast.size(), exact.outputs.size());
    for (std::size_t k = 0; k < fast.size(); ++k) {
        QCOMPARE(fast[k].size(), exact.outputs[k].size());
        long double worst = 0;
        for (std::size_t i = 0; i < fast[k].size(); ++i) {
            // The messages are made only for a failing entry: a million of them would take minutes.
            const long double want = exact.outputs[k][i];
            // Both sides have to agree on where a result exists, so a line that starts one bar
            // early or late fails even if its values are right.
            if (fast[k][i].has_value() != !std::isnan(want))
                QFAIL(qPrintable(QStringLiteral("output %1 entry %2: presence").arg(k).arg(i)));
            if (!fast[k][i])
                continue;
            const long double error = std::abs(*fast[k][i] - want) / exact.scales[k][i];
            worst = std::max(worst, error);
            // Written as a negation so that a NaN error, from a NaN result or from 0 / 0, fails as
            // well; `error > tolerance` would let it pass.
            if (!(error <= tolerance))
                QFAIL(qPrintable(QStringLiteral("output %1 entry %2: %3 against %4")
                                     .arg(k)
                                     .arg(i)
                                     .arg(*fast[k][i], 0, 'g', 17)
                                     .arg(double(want), 0, 'g', 17)));
        }
        // Reports the margin of a passing operation, so a loss of accuracy shows before it reaches
        // the tolerance.
        qInfo("%s output %zu: largest error %.3g of the scale", qPrintable(operation), k,
              double(worst));
    }
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestIndicatorAccuracy)
#include "tst_indicator_accuracy.moc"
