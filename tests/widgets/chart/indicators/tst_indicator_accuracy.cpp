// The running sums and smoothings of the indicator library against the definitions worked out in
// long double, over a million bars of a calm seeded random walk (a quiet currency pair: a price
// level large against the moves, where running sums lose their accuracy first).
#include "indicator_runner.h"

#include <QTest>

#include <map>

using namespace IndicatorTest;

namespace {

using Exact = std::vector<long double>; // NaN where the entry is absent
constexpr long double none = std::numeric_limits<long double>::quiet_NaN();

// The definition's values and, per entry, the size an error is measured against.
struct Reference {
    std::vector<Exact> outputs;
    std::vector<Exact> scales;
};

const Bars &calmMillion()
{
    static const Bars bars = [] {
        Bars b;
        std::mt19937_64 random(20261216);
        std::normal_distribution<double> move(0.0, 0.0005);
        std::uniform_real_distribution<double> reach(0.0, 0.0008);
        std::uniform_int_distribution<int> volume(0, 5000);
        double close = 1.1;
        for (int i = 0; i < 1'000'000; ++i) {
            const double open = close;
            close += move(random);
            b.closes.push_back(close);
            b.highs.push_back(std::max(open, close) + reach(random));
            b.lows.push_back(std::min(open, close) - reach(random));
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

Exact scaleOf(const Exact &values, long double floor)
{
    Exact scale(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        scale[i] = std::max(std::abs(values[i]), floor);
    return scale;
}

long double typical(const Bars &b, std::size_t i)
{
    return ((long double)b.highs[i] + b.lows[i] + b.closes[i]) / 3;
}

// Window mean and population deviation of the closes, from the window itself; worked out once for
// the three operations that use them.
struct Statistics {
    Exact mean, deviation;
};

const Statistics &windowStatistics(const Bars &b, int n)
{
    static std::map<int, Statistics> made;
    auto [it, fresh] = made.try_emplace(n);
    if (!fresh)
        return it->second;
    const std::size_t length = b.size();
    Exact &mean = it->second.mean;
    Exact &deviation = it->second.deviation;
    mean = absentExact(length);
    deviation = absentExact(length);
    for (std::size_t i = std::size_t(n) - 1; i < length; ++i) {
        long double sum = 0;
        for (std::size_t j = i + 1 - std::size_t(n); j <= i; ++j)
            sum += b.closes[j];
        const long double m = sum / n;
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
    Exact upper = mean, lower = mean;
    for (std::size_t i = 0; i < b.size(); ++i) {
        upper[i] += 2 * deviation[i];
        lower[i] -= 2 * deviation[i];
    }
    // The bands are measured against their distance from the middle.
    return {{mean, upper, lower}, {deviation, deviation, deviation}};
}

Reference stddev(const Bars &b, int n)
{
    const Exact &deviation = windowStatistics(b, n).deviation;
    return {{deviation}, {deviation}};
}

Reference bbWd(const Bars &b, int n)
{
    const auto &[mean, deviation] = windowStatistics(b, n);
    Exact width(b.size());
    for (std::size_t i = 0; i < b.size(); ++i)
        width[i] = 400 * deviation[i] / mean[i];
    return {{width}, {width}};
}

// (previous * (n - 1) + value) / n from entry `first`, which is `start`.
Exact wilder(const Exact &values, int n, std::size_t first, long double start)
{
    Exact out = absentExact(values.size());
    out[first] = start;
    for (std::size_t i = first + 1; i < values.size(); ++i)
        out[i] = (out[i - 1] * (n - 1) + values[i]) / n;
    return out;
}

Exact trueRanges(const Bars &b)
{
    Exact tr(b.size(), 0);
    for (std::size_t i = 1; i < b.size(); ++i) {
        const long double previous = b.closes[i - 1];
        tr[i] = std::max({(long double)b.highs[i] - b.lows[i], std::abs(b.highs[i] - previous),
                          std::abs(b.lows[i] - previous)});
    }
    return tr;
}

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
    return {{a}, {scaleOf(a, 0)}};
}

Reference smma(const Bars &b, int n)
{
    const Exact closes(b.closes.begin(), b.closes.end());
    long double sum = 0;
    for (int j = 0; j < n; ++j)
        sum += closes[std::size_t(j)];
    Exact s = wilder(closes, n, std::size_t(n) - 1, sum / n);
    return {{s}, {scaleOf(s, 0)}};
}

// 100 * up / (up + down), or 100 without down, from two Wilder averages of per-bar amounts.
Exact strengthIndex(const Exact &up, const Exact &down, int n)
{
    long double upSum = 0, downSum = 0;
    for (int j = 1; j <= n; ++j) {
        upSum += up[std::size_t(j)];
        downSum += down[std::size_t(j)];
    }
    const Exact u = wilder(up, n, std::size_t(n), upSum / n);
    const Exact d = wilder(down, n, std::size_t(n), downSum / n);
    Exact out = absentExact(up.size());
    for (std::size_t i = std::size_t(n); i < up.size(); ++i)
        out[i] = d[i] == 0 ? 100 : 100 - 100 / (1 + u[i] / d[i]);
    return out;
}

Reference rsi(const Bars &b, int n)
{
    Exact gain(b.size(), 0), loss(b.size(), 0);
    for (std::size_t i = 1; i < b.size(); ++i) {
        const long double change = (long double)b.closes[i] - b.closes[i - 1];
        gain[i] = std::max(change, 0.0L);
        loss[i] = std::max(-change, 0.0L);
    }
    const Exact r = strengthIndex(gain, loss, n);
    return {{r}, {Exact(b.size(), 100)}};
}

Reference mfi(const Bars &b, int n)
{
    // Flows are compared as the library computes them: a tie there is a tie here.
    auto flow = [&](std::size_t i) {
        return (b.highs[i] + b.lows[i] + b.closes[i]) * (1.0 / 3) * b.volumes[i];
    };
    Exact positive(b.size(), 0), negative(b.size(), 0);
    for (std::size_t i = 1; i < b.size(); ++i) {
        const double current = flow(i), previous = flow(i - 1);
        positive[i] = current > previous ? typical(b, i) * b.volumes[i] : 0;
        negative[i] = current < previous ? typical(b, i) * b.volumes[i] : 0;
    }
    const Exact m = strengthIndex(positive, negative, n);
    return {{m}, {Exact(b.size(), 100)}};
}

Reference supertrend(const Bars &b, int n)
{
    const Exact a = atrOf(b, n);
    Exact line = absentExact(b.size()), direction(b.size(), 0);
    int dir = 1;
    bool started = false;
    long double previousUpper = 0, previousLower = 0;
    for (std::size_t i = std::size_t(n); i < b.size(); ++i) {
        const long double mid = ((long double)b.highs[i] + b.lows[i]) / 2;
        const long double basicUpper = mid + 3 * a[i], basicLower = mid - 3 * a[i];
        const long double upper =
            started && basicUpper >= previousUpper && b.closes[i - 1] <= previousUpper
                ? previousUpper
                : basicUpper;
        const long double lower =
            started && basicLower <= previousLower && b.closes[i - 1] >= previousLower
                ? previousLower
                : basicLower;
        if (b.closes[i] > upper)
            dir = 1;
        else if (b.closes[i] < lower)
            dir = -1;
        direction[i] = dir;
        line[i] = dir > 0 ? lower : upper;
        previousUpper = upper;
        previousLower = lower;
        started = true;
    }
    // The line is measured against the distance of the bands from the middle price.
    Exact bandScale(b.size(), 0);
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
        plusMove[i] = up > down && up > 0 ? up : 0;
        minusMove[i] = down > up && down > 0 ? down : 0;
    }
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
        out[i] = (tp[i] - average) / (0.015L * deviation / n);
    }
    return {{out}, {scaleOf(out, 1)}};
}

Reference roc(const Bars &b, int n)
{
    Exact out = absentExact(b.size());
    for (std::size_t i = std::size_t(n); i < b.size(); ++i) {
        const long double earlier = b.closes[i - std::size_t(n)];
        out[i] = 100 * (b.closes[i] - earlier) / earlier;
    }
    return {{out}, {scaleOf(out, 1)}};
}

Reference awesomeOsc(const Bars &b, int)
{
    Exact out = absentExact(b.size());
    auto mean = [&](std::size_t i, std::size_t count) {
        long double sum = 0;
        for (std::size_t j = i + 1 - count; j <= i; ++j)
            sum += ((long double)b.highs[j] + b.lows[j]) / 2;
        return sum / count;
    };
    for (std::size_t i = 33; i < b.size(); ++i)
        out[i] = mean(i, 5) - mean(i, 34);
    // A difference of two averages: measured against the price level.
    return {{out}, {Exact(b.size(), 1)}};
}

Reference kdj(const Bars &b, int n)
{
    const std::size_t length = b.size();
    Exact k = absentExact(length), d = absentExact(length), j = absentExact(length);
    long double kk = 50, dd = 50;
    for (std::size_t i = std::size_t(n) - 1; i < length; ++i) {
        long double highest = b.highs[i], lowest = b.lows[i];
        for (std::size_t w = i + 1 - std::size_t(n); w <= i; ++w) {
            highest = std::max<long double>(highest, b.highs[w]);
            lowest = std::min<long double>(lowest, b.lows[w]);
        }
        const long double raw =
            highest == lowest ? 50 : 100 * (b.closes[i] - lowest) / (highest - lowest);
        kk = (2 * kk + raw) / 3;
        dd = (2 * dd + kk) / 3;
        k[i] = kk;
        d[i] = dd;
        j[i] = 3 * kk - 2 * dd;
    }
    const Exact hundred(length, 100);
    return {{k, d, j}, {hundred, hundred, hundred}};
}

using Definition = Reference (*)(const Bars &, int);

} // namespace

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
    QTest::newRow("boll") << "boll" << 20 << Definition(boll) << 1e-10;
    QTest::newRow("stddev") << "stddev" << 20 << Definition(stddev) << 1e-10;
    QTest::newRow("bbWd") << "bbWd" << 20 << Definition(bbWd) << 1e-10;
    QTest::newRow("smma") << "smma" << 14 << Definition(smma) << 1e-13;
    QTest::newRow("atr") << "atr" << 14 << Definition(atr) << 1e-12;
    QTest::newRow("rsi") << "rsi" << 14 << Definition(rsi) << 1e-11;
    QTest::newRow("mfi") << "mfi" << 14 << Definition(mfi) << 1e-11;
    QTest::newRow("supertrend") << "supertrend" << 10 << Definition(supertrend) << 1e-10;
    QTest::newRow("adx") << "adx" << 14 << Definition(adx) << 1e-10;
    QTest::newRow("cci") << "cci" << 20 << Definition(cci) << 1e-9;
    QTest::newRow("roc") << "roc" << 14 << Definition(roc) << 1e-12;
    QTest::newRow("awesomeOsc") << "awesomeOsc" << 0 << Definition(awesomeOsc) << 1e-13;
    QTest::newRow("kdj") << "kdj" << 9 << Definition(kdj) << 1e-11;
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
    QCOMPARE(fast.size(), exact.outputs.size());
    for (std::size_t k = 0; k < fast.size(); ++k) {
        QCOMPARE(fast[k].size(), exact.outputs[k].size());
        long double worst = 0;
        for (std::size_t i = 0; i < fast[k].size(); ++i) {
            // The messages are made only for a failing entry: a million of them would take minutes.
            const long double want = exact.outputs[k][i];
            if (fast[k][i].has_value() != !std::isnan(want))
                QFAIL(qPrintable(QStringLiteral("output %1 entry %2: presence").arg(k).arg(i)));
            if (!fast[k][i])
                continue;
            const long double error = std::abs(*fast[k][i] - want) / exact.scales[k][i];
            worst = std::max(worst, error);
            if (!(error <= tolerance))
                QFAIL(qPrintable(QStringLiteral("output %1 entry %2: %3 against %4")
                                     .arg(k)
                                     .arg(i)
                                     .arg(*fast[k][i], 0, 'g', 17)
                                     .arg(double(want), 0, 'g', 17)));
        }
        qInfo("%s output %zu: largest error %.3g of the scale", qPrintable(operation), k,
              double(worst));
    }
}

QTEST_GUILESS_MAIN(TestIndicatorAccuracy)
#include "tst_indicator_accuracy.moc"
