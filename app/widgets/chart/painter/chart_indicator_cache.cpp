/*
 * Turns the chart's bars into one column each of highs, lows, closes and volumes, and runs the
 * indicator formulas over them. A call with the same bars and an equal indicator list ends at
 * once; any other rebuilds all the lines. The volume profile is counted on request from the closes
 * of the last update and kept in the indicator's own entry. So the update must come first, and a
 * reference to an entry does not outlive an update that recomputes.
 */
#include "widgets/chart/painter/chart_indicator_cache.h"

#include "widgets/chart/indicators/indicator_codes.h"

#include <algorithm>

namespace C = IndicatorCode;
using M = IndicatorMath;

void ChartIndicatorCache::update(const CandleList &bars, const QList<IndicatorDef> &indicators)
{
    // Same size and same buffer mean the same bars, with no prices compared. For two empty lists
    // the size alone decides.
    const bool sameBars = _fresh && bars.size() == _bars.size() &&
                          (bars.isEmpty() || bars.constData() == _bars.constData());
    if (sameBars && indicators == _indicators)
        return;
    _fresh = true;
    // A change of the indicator list alone keeps the columns, yet every indicator is computed
    // again.
    if (!sameBars) {
        _bars = bars;
        const auto length = std::size_t(bars.size());
        _highs.resize(length);
        _lows.resize(length);
        _closes.resize(length);
        _volumes.resize(length);
        _hasVolume = false;
        for (std::size_t i = 0; i < length; ++i) {
            const Candle &bar = bars[qsizetype(i)];
            _highs[i] = bar.high;
            _lows[i] = bar.low;
            _closes[i] = bar.close;
            _volumes[i] = bar.volume;
            // One bar with a volume above 0 is enough; a volume that is not a number compares
            // false and does not count.
            _hasVolume |= bar.volume > 0;
        }
    }
    _indicators = indicators;
    _compute();
}

void ChartIndicatorCache::_compute()
{
    ++_computations;
    _lines.clear();
    _lines.reserve(std::size_t(_indicators.size()));
    for (const IndicatorDef &def : _indicators) {
        // A new entry carries the window {-1, -1}, so its volume profile is counted afresh after
        // new bars even when the window stays the same.
        _lines.push_back(IndicatorLines{def, {}, {}});
        _computeOne(_lines.back());
    }
}

void ChartIndicatorCache::_computeOne(IndicatorLines &entry)
{
    // VWAP, Ichimoku, MACD, AO and OBV are computed without the period.
    const QString &code = entry.def.type();
    const int n = entry.def.period();
    const M::Prices h = _highs, l = _lows, c = _closes, v = _volumes;
    auto &out = entry.lines;
    const auto one = [&](Series s) { out.push_back(std::move(s)); };
    if (code == C::MA)
        one(M::sma(c, n));
    else if (code == C::EMA)
        one(M::ema(c, n));
    else if (code == C::SMMA)
        one(M::smma(c, n));
    else if (code == C::LWMA)
        one(M::lwma(c, n));
    else if (code == C::DEMA)
        one(M::dema(c, n));
    else if (code == C::TEMA)
        one(M::tema(c, n));
    else if (code == C::VWAP)
        one(M::vwap(h, l, c, v));
    else if (code == C::BOLL || code == C::Envelopes) {
        M::Bands b = code == C::BOLL ? M::boll(c, n) : M::envelopes(c, n);
        // The position in the list is all that tells the lines apart: here the middle comes first,
        // for Donchian the upper.
        out = {std::move(b.middle), std::move(b.upper), std::move(b.lower)};
    } else if (code == C::Donchian) {
        M::Channel ch = M::donchian(h, l, n);
        out = {std::move(ch.upper), std::move(ch.middle), std::move(ch.lower)};
    } else if (code == C::Ichimoku) {
        M::Ichimoku i = M::ichimoku(h, l);
        out = {std::move(i.conversion), std::move(i.base), std::move(i.spanA), std::move(i.spanB)};
    } else if (code == C::Supertrend) {
        M::Supertrend s = M::supertrend(h, l, c, n);
        one(std::move(s.line));
        entry.direction = std::move(s.direction);
    } else if (code == C::PSAR)
        one(M::psar(h, l, n));
    else if (code == C::RSI)
        one(M::rsi(c, n));
    else if (code == C::MACD) {
        M::Macd m = M::macd(c);
        out = {std::move(m.macd), std::move(m.signal), std::move(m.histogram)};
    } else if (code == C::Stochastic) {
        M::Stochastic s = M::stoch(h, l, c, n);
        out = {std::move(s.k), std::move(s.d)};
    } else if (code == C::KDJ) {
        M::Kdj k = M::kdj(h, l, c, n);
        out = {std::move(k.k), std::move(k.d), std::move(k.j)};
    } else if (code == C::ADX) {
        M::Adx a = M::adx(h, l, c, n);
        out = {std::move(a.plusDi), std::move(a.minusDi), std::move(a.adx)};
    } else if (code == C::WilliamsR)
        one(M::williamsR(h, l, c, n));
    else if (code == C::CCI)
        one(M::cci(h, l, c, n));
    else if (code == C::ROC)
        one(M::roc(c, n));
    else if (code == C::Momentum)
        one(M::momentum(c, n));
    else if (code == C::AO)
        one(M::awesomeOsc(h, l));
    else if (code == C::ATR)
        one(M::atr(h, l, c, n));
    else if (code == C::BBWd)
        one(M::bbWd(c, n));
    else if (code == C::StdDev)
        one(M::stddev(c, n));
    else if (code == C::OBV)
        one(M::obv(c, v));
    else if (code == C::MFI)
        one(M::mfi(h, l, c, v, n));
    // "VP" counts the window's closes and is made per window; any other code draws nothing.
}

std::span<const M::VolumeBucket>
ChartIndicatorCache::volumeProfile(IndicatorLines &entry, ChartGeometry::WindowRange window)
{
    if (!(entry.bucketWindow == window)) {
        const auto size = std::size_t(_closes.size());
        // Negative bounds become 0 before the cast, which would wrap them to huge numbers. With
        // 100 closes, a window of 90 to 120 counts the last 10, and one of 120 to 130 counts none.
        const auto start = std::min(std::size_t(std::max(window.start, 0)), size);
        const auto end = std::clamp(std::size_t(std::max(window.end, 0)), start, size);
        entry.bucketCount =
            M::volumeProfile(M::Prices(_closes).subspan(start, end - start), entry.buckets);
        entry.bucketWindow = window;
    }
    // The span points into the entry, so the next recount overwrites what it shows.
    return std::span(entry.buckets).first(entry.bucketCount);
}
