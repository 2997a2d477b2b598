/*
 * Turns kline rows into candle series and judges whether their prices and quotes are plausible.
 * Rows become bars, which can be filtered against their median close, merged with the bars already
 * held, extended by an older page or moved on by a quote; placeholder bars can be generated from a
 * seed. No series is remembered here: the functions take one and return a new one or a verdict,
 * and the caller stores it. The checks share the median as their anchor and express distance as a
 * fraction of it, so 0.1 means ten percent.
 */
#include "widgets/chart/chart_bars.h"

#include "base/diagnostics.h"
#include "services/trade/market_api_service.h"
#include "services/trade/zoln_symbols.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using ChartBars::debugLine;

double numberOf(const Json &row, const char *key)
{
    return MarketApiService::priceOf(row, key);
}

// The "time" of a row: none when it is absent or no number; `held` false when it is one the
// chart cannot hold (the bar is dropped then).
struct RowTime {
    std::optional<qint64> time;
    bool held = true;
};

// Three outcomes: a usable time, no time at all (the bar is kept without one), or a time that is a
// number but cannot be held. Text is accepted if it reads as a whole number, so "1700000000"
// counts like the integer.
RowTime timeOf(const Json &row)
{
    const auto it = row.find("time");
    if (it == row.end() || it->is_null())
        return {};
    if (it->is_number_integer()) {
        const auto time = MarketApiService::heldCandleTime(*it);
        return {time, time.has_value()};
    }
    bool ok = false;
    const qint64 value = JsonText::textOf(*it).trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    if (!MarketApiService::candleTimeInRange(value))
        return {std::nullopt, false};
    return {value, true};
}

// One line with the total for a whole load, instead of one for each bar; nothing is written when
// none was dropped.
void outOfRangeLine(const char *what, int dropped)
{
    if (dropped > 0)
        ChartBars::debugLine(QStringLiteral("%1: dropped %2 candle(s) with a time out of range")
                                 .arg(QLatin1String(what))
                                 .arg(dropped));
}

// The distance as a fraction of the anchor: 110 against 100 gives 0.1. The anchor is the divisor
// and must be above zero.
double relative(double value, double anchor)
{
    return std::abs(value - anchor) / anchor;
}

} // namespace

namespace ChartBars {

void debugLine(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("ChartArea"), text);
}

// The fewest digits that read back as the same double. The default of six significant digits would
// log 2345.678 as 2345.68 and hide small differences between prices.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

qint64 periodSeconds(const QString &period)
{
    static const QHash<QString, qint64> seconds{
        {QStringLiteral("M1"), 60},    {QStringLiteral("M5"), 300},
        {QStringLiteral("M15"), 900},  {QStringLiteral("M30"), 1800},
        {QStringLiteral("H1"), 3600},  {QStringLiteral("H4"), 14400},
        {QStringLiteral("D1"), 86400}, {QStringLiteral("W1"), 604800},
    };
    // Zero marks an unknown period. bucketOf and applyLiveCandle refuse it, while generateCandles
    // falls back to 900 seconds.
    return seconds.value(period, 0);
}

// The start of the bar that holds a time: with 900-second bars, 1000 gives 900.
qint64 bucketOf(qint64 nowSec, qint64 periodSec)
{
    if (periodSec < 1)
        return 0;
    // Floor division, so that a time before 1970 still lands in its own bar.
    qint64 bars = nowSec / periodSec;
    // C++ division rounds towards zero: -1 / 900 is 0 with remainder -1, so one bar is taken off
    // and the result is -900.
    if (nowSec % periodSec < 0)
        --bars;
    return bars * periodSec;
}

QString categoryOf(const QString &symbol)
{
    const auto row = ZolnSymbols::find(symbol);
    // An unlisted symbol counts as forex, which gives it the tightest anchor threshold and leaves
    // the price jump check on.
    return row ? row->category : QStringLiteral("forex");
}

// How far a price may lie from the anchor, as a fraction: by category first, then widened for long
// periods, whose bars move further. A forex pair gets 0.1 on M15, 0.15 on H4 and 0.3 on D1; a
// metal on H4 gets 0.6.
double anchorThreshold(const QString &symbol, const QString &period)
{
    const QString category = categoryOf(symbol);
    double base = 0.1;
    if (category == QLatin1String("metal") || category == QLatin1String("energy"))
        base = 0.4;
    else if (category == QLatin1String("crypto") || category == QLatin1String("stock"))
        base = 0.5;
    else if (category == QLatin1String("indices"))
        base = 0.25;
    if (period == QLatin1String("D1") || period == QLatin1String("W1"))
        return base * 3;
    if (period == QLatin1String("H4"))
        return base * 1.5;
    return base;
}

// How far a quote may lie from the open of the running bar before applyLiveCandle drops it. On M15
// with an open of 1.1000 the limit is 3%, so 1.1300 passes and 1.1340 does not.
double wickLimit(qint64 periodSec)
{
    if (periodSec <= 300)
        return 0.02;
    if (periodSec <= 900)
        return 0.03;
    if (periodSec <= 1800)
        return 0.05;
    if (periodSec <= 3600)
        return 0.04; // smaller than its neighbours on purpose: an hour moves less than four
    if (periodSec <= 14400)
        return 0.05;
    return 0.06;
}

// Keeps the order of the rows. Elements that are no objects are skipped, a row without a time
// still becomes a bar, and the volume is set to 0.
CandleList candlesFromRows(const Json &rows)
{
    CandleList bars;
    if (!rows.is_array())
        return bars;
    bars.reserve(qsizetype(rows.size()));
    int outOfRange = 0;
    for (const Json &row : rows) {
        if (!row.is_object())
            continue;
        const RowTime time = timeOf(row);
        if (!time.held) {
            ++outOfRange;
            continue;
        }
        bars.append(Candle{numberOf(row, "open"), numberOf(row, "high"), numberOf(row, "low"),
                           numberOf(row, "close"), 0, time.time, false});
    }
    outOfRangeLine("kline", outOfRange);
    return bars;
}

// A median, not a mean, so that a few wild closes cannot drag the anchor towards themselves. With
// an even count it is the upper of the two middle values: 1, 2, 3, 4 gives 3. Zero means there
// were no bars, so callers that divide by it have to test for that.
double anchorMedian(const CandleList &bars)
{
    if (bars.isEmpty())
        return 0;
    std::vector<double> closes;
    closes.reserve(size_t(bars.size()));
    for (const Candle &bar : bars)
        closes.push_back(bar.close);
    const auto middle = closes.begin() + qsizetype(closes.size() / 2);
    // Only the middle element has to be in its place, so no full sort is needed. It reorders the
    // copied closes, not the bars.
    std::nth_element(closes.begin(), middle, closes.end());
    return *middle;
}

// True when two neighbouring closes differ by 12% or more of the larger one, so a rise and a fall
// of the same size count alike: 100 to 87 and 87 to 100 both give 0.13. Crypto and stocks are
// exempt.
bool detectPriceJump(const Json &rows, const QString &symbol)
{
    const QString category = categoryOf(symbol);
    if (category == QLatin1String("crypto") || category == QLatin1String("stock"))
        return false;
    if (!rows.is_array() || rows.size() < 2)
        return false;
    for (size_t i = 1; i < rows.size(); ++i) {
        const double previous = rows[i - 1].is_object() ? numberOf(rows[i - 1], "close") : 0;
        const double current = rows[i].is_object() ? numberOf(rows[i], "close") : 0;
        // A missing or non-positive close gives no ratio, so both pairs that contain it are passed
        // over.
        if (previous <= 0 || current <= 0)
            continue;
        const double jump = std::abs(current - previous) / std::max(previous, current);
        if (jump >= 0.12) {
            debugLine(QStringLiteral("price jump detected: idx=%1 prev=%2 cur=%3 (%4%)")
                          .arg(i)
                          .arg(ChartBars::shortest(previous), ChartBars::shortest(current),
                               QString::number(jump * 100, 'f', 1)));
            return true;
        }
    }
    return false;
}

// The fetched bars win, with two exceptions: the newest fetched bar may be replaced by the local
// one of the same time, and local bars newer than it are appended. Both must pass the two price
// checks, which stops a bar built from stray quotes from outliving a reload.
CandleList mergeCandles(const CandleList &current, const CandleList &fetched, double threshold)
{
    CandleList local;
    // Placeholders and bars without a time cannot be matched with fetched ones, so they never take
    // part in the merge.
    for (const Candle &bar : current)
        if (bar.time && !bar.placeholder)
            local.append(bar);
    if (local.isEmpty())
        return fetched;
    if (fetched.isEmpty())
        return current;

    const double anchor = anchorMedian(fetched);
    const double apiLast = fetched.last().close;
    // The caller's threshold applies to open and close against the median of the whole fetch;
    // without a positive median the check is skipped.
    const auto nearAnchor = [&](const Candle &bar) {
        return anchor <= 0 ||
               (relative(bar.open, anchor) < threshold && relative(bar.close, anchor) < threshold);
    };
    // A second check against the latest fetched close, with a fixed 15% that also covers high and
    // low, so one long stray wick is enough to refuse the bar.
    const auto nearFetched = [&](const Candle &bar) {
        return apiLast <= 0 ||
               (relative(bar.close, apiLast) < 0.15 && relative(bar.high, apiLast) < 0.15 &&
                relative(bar.low, apiLast) < 0.15);
    };
    QHash<qint64, Candle> byTime;
    for (const Candle &bar : local)
        byTime.insert(*bar.time, bar);

    CandleList merged = fetched;
    const std::optional<qint64> newest = fetched.last().time;
    if (newest) {
        for (Candle &bar : merged) {
            if (bar.time != newest)
                continue;
            const auto it = byTime.constFind(*newest);
            // The local bar carries the highs and lows gathered from quotes, which the fetched one
            // may not have yet.
            if (it != byTime.constEnd() && nearAnchor(*it) && nearFetched(*it))
                bar = *it;
        }
    }
    // Without a time on the last bar there is no way to tell which local bars are newer, so none
    // is added.
    if (const std::optional<qint64> last = merged.last().time) {
        for (const Candle &bar : local) {
            if (*bar.time <= *last)
                continue;
            if (nearAnchor(bar) && nearFetched(bar)) {
                merged.append(bar);
                continue;
            }
            debugLine(QStringLiteral("merge: dropped off-anchor local candle (time=%1 open=%2 "
                                     "close=%3 anchor=%4 apiLastClose=%5 thr=%6)")
                          .arg(*bar.time)
                          .arg(ChartBars::shortest(bar.open), ChartBars::shortest(bar.close),
                               ChartBars::shortest(anchor), ChartBars::shortest(apiLast),
                               ChartBars::shortest(threshold)));
        }
    }
    return merged;
}

// Drops bars whose open or close is too far from the median. Fewer than five bars are returned
// unfiltered, as their median says too little.
AnchorFiltered filterByAnchor(const CandleList &valid, double threshold)
{
    AnchorFiltered result;
    if (valid.size() < 5) {
        result.kept = valid;
        return result;
    }
    const double anchor = anchorMedian(valid);
    for (const Candle &bar : valid)
        if (relative(bar.close, anchor) < threshold && relative(bar.open, anchor) < threshold)
            result.kept.append(bar);
    if (result.kept.size() >= 3) {
        // Dropping bars can shift the median. With closes of four times 92, then 100, 109, 109,
        // 150, 150 and a threshold of 0.1, the anchor is 100 and both 150s go; the new median is
        // 92, the two 109s are now 18% away, and recheck is set.
        const double anchor2 = anchorMedian(result.kept);
        int far = 0;
        for (const Candle &bar : result.kept)
            if (relative(bar.close, anchor2) >= threshold)
                ++far;
        result.recheck = far >= 2;
    }
    const qsizetype dropped = valid.size() - result.kept.size();
    if (dropped > 0)
        debugLine(
            QStringLiteral("anchor-filter: dropped %1 off-anchor candle(s) (anchor=%2 thr=%3)")
                .arg(dropped)
                .arg(ChartBars::shortest(anchor), ChartBars::shortest(threshold)));
    return result;
}

// One far close is tolerated, two are not: 100, 100, 100, 150, 150 at a threshold of 0.1 is a
// violation, while a single 150 among five is none.
bool anchorViolation(const CandleList &bars, double threshold)
{
    if (bars.size() < 5)
        return false;
    const double m = anchorMedian(bars);
    if (m <= 0)
        return false;
    int far = 0;
    for (const Candle &bar : bars)
        if (relative(bar.close, m) >= threshold)
            ++far;
    return far >= 2;
}

quint32 seedOf(const QString &symbol)
{
    // FNV-1a over the UTF-16 units: the same seed in every run.
    quint32 hash = 2166136261u;
    for (const QChar c : symbol) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    // The top bit is cleared, so the seed also fits a signed 32-bit integer.
    return hash & 0x7FFFFFFFu;
}

// A random walk of 100 placeholder bars in which each opens at the close before it. The newest
// starts at bucketSec and the oldest 99 periods earlier; a bucket below 1 leaves them without
// times. basePrice must not be negative, since std::clamp needs its lower bound not to exceed the
// upper.
CandleList generateCandles(qint64 bucketSec, const QString &period, quint32 seed, double basePrice)
{
    const qint64 known = periodSeconds(period);
    const qint64 length = known > 0 ? known : 900;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto draw = [&] { return uniform(random); };
    const double step = basePrice * 0.0002;
    double price = basePrice;
    CandleList bars;
    bars.reserve(100);
    for (int i = 0; i < 100; ++i) {
        const double close =
            std::clamp(price + (draw() - 0.48) * step * 2, basePrice * 0.5, basePrice * 1.5);
        const double high = std::max(price, close) + draw() * step;
        const double low = std::min(price, close) - draw() * step;
        const double volume = 500 + draw() * 2000;
        std::optional<qint64> time;
        if (bucketSec >= 1)
            time = bucketSec - (99 - i) * length;
        bars.append(Candle{price, high, low, close, volume, time, true});
        price = close;
    }
    return bars;
}

// Returns the series with the quote worked in, or none when it must stay as it is. Placeholders
// are never extended. The guards run from coarse to fine: distance to the last close, then to the
// open, then the height of the resulting bar.
std::optional<CandleList> applyLiveCandle(const CandleList &series, double mid, qint64 periodSec,
                                          qint64 nowSec)
{
    if (series.isEmpty() || series.last().placeholder || !series.last().time)
        return std::nullopt;
    const Candle &last = series.last();
    const double lastClose = last.close;
    if (lastClose > 0 && relative(mid, lastClose) >= 0.1) {
        debugLine(QStringLiteral("quote anchor-guard: dropped mid=%1 (lastClose=%2)")
                      .arg(ChartBars::shortest(mid), ChartBars::shortest(lastClose)));
        return std::nullopt;
    }
    if (periodSec <= 0)
        return std::nullopt;
    const qint64 bucket = bucketOf(nowSec, periodSec);

    if (bucket != *last.time) {
        if (*last.time >= bucket || mid <= 0)
            return std::nullopt; // the local clock is behind the series
        CandleList next = series;
        // The clock has reached a later bar, so a new one opens at the last close. Periods without
        // quotes in between get no bars.
        next.append(Candle{lastClose, mid, mid, mid, 0, bucket, false});
        if (next.size() > liveSeriesCap)
            next.remove(0, next.size() - liveSeriesCap);
        return next;
    }

    if (last.open > 0 && lastClose > 0) {
        const double limit = wickLimit(periodSec);
        const double deviation = relative(mid, last.open);
        if (deviation > limit) {
            debugLine(QStringLiteral("wick-guard: dropped mid=%1 (open=%2 close=%3 thr=%4 "
                                     "devAnchor=%5%)")
                          .arg(ChartBars::shortest(mid), ChartBars::shortest(last.open),
                               ChartBars::shortest(lastClose), ChartBars::shortest(limit),
                               QString::number(deviation * 100, 'f', 2)));
            return std::nullopt;
        }
    }
    const double high = std::max(last.high, mid);
    const double low = std::min(last.low, mid);
    const double base = last.open > 0 ? last.open : mid;
    // Catches a bar stretched in both directions although each quote passed alone. On H4 with open
    // 100, high 105 and last close 97, a mid of 96 is only 4% from the open, but the span would be
    // 9%, so it is dropped.
    const double span = std::abs(high - low) / base;
    if (span >= 0.08) {
        debugLine(QStringLiteral("span-guard: dropped mid=%1 (would-be span=%2% open=%3 high=%4 "
                                 "low=%5)")
                      .arg(ChartBars::shortest(mid), QString::number(span * 100, 'f', 1),
                           ChartBars::shortest(last.open), ChartBars::shortest(last.high),
                           ChartBars::shortest(last.low)));
        return std::nullopt;
    }
    CandleList next = series;
    next.last() = Candle{last.open, high, low, mid, last.volume, last.time, false};
    return next;
}

// The bars of an older page that the series does not have yet. Unlike candlesFromRows it demands
// an integer time, because the time is what identifies a bar already held.
CandleList freshPageBars(const Json &rows, const CandleList &current)
{
    QSet<qint64> known;
    for (const Candle &bar : current)
        if (bar.time)
            known.insert(*bar.time);
    CandleList fresh;
    if (!rows.is_array())
        return fresh;
    int outOfRange = 0;
    for (const Json &row : rows) {
        if (!row.is_object())
            continue;
        const auto time = row.find("time");
        if (time == row.end() || !time->is_number_integer())
            continue;
        const std::optional<qint64> t = MarketApiService::heldCandleTime(*time);
        if (!t) {
            ++outOfRange;
            continue;
        }
        if (known.contains(*t))
            continue;
        fresh.append(Candle{numberOf(row, "open"), numberOf(row, "high"), numberOf(row, "low"),
                            numberOf(row, "close"), 0, *t, false});
    }
    outOfRangeLine("older page", outOfRange);
    return fresh;
}

CandleList prependBars(const CandleList &older, const CandleList &current)
{
    CandleList all = older + current;
    // The sort is stable, so bars with equal times keep their order, older page first. Bars
    // without a time count as 0 and move ahead of those with a positive time.
    std::stable_sort(all.begin(), all.end(), [](const Candle &a, const Candle &b) {
        return a.time.value_or(0) < b.time.value_or(0);
    });
    return all;
}

} // namespace ChartBars
