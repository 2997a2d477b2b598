// The bars of the active tab: placeholder bars, loads from the gateway with merge and anchor
// filter, the quote poll with the live bar, the two watchdogs and pages of older history.
#include "widgets/chart/chart_area_model.h"

#include "services/trade/zoln_symbols.h"
#include "widgets/chart/chart_bars.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int klineCount = 1000;
constexpr qint64 autoRefetchGuardMs = 30'000;
constexpr qint64 dayRolloverGuardMs = 300'000;
constexpr int freezeTicks = 12;

using ChartBars::debugLine;

bool allAboveZero(const Candle &bar)
{
    return bar.open > 0 && bar.high > 0 && bar.low > 0 && bar.close > 0;
}

// The bars of `bars` that start after the newest of `before`.
int newerBars(const CandleList &bars, const CandleList &before)
{
    if (before.isEmpty() || !before.last().time)
        return 0;
    const qint64 newest = *before.last().time;
    return int(std::count_if(bars.cbegin(), bars.cend(),
                             [&](const Candle &bar) { return bar.time && *bar.time > newest; }));
}

} // namespace

// ---- Placeholder bars ----

qint64 ChartAreaModel::_currentBucketSec() const
{
    return ChartBars::bucketOf(_now() / 1000, ChartBars::periodSeconds(activePeriod()));
}

std::optional<double> ChartAreaModel::_liveQuoteMidFor(const QString &symbol) const
{
    // Only a quote of that very symbol: another symbol's price would put the placeholder bars,
    // and with them the dirty-quote guard, around the wrong price.
    if (symbol != activeSymbol() || symbol != _quoteSymbol)
        return std::nullopt;
    if (_bid > 0 && _ask > 0)
        return (_bid + _ask) / 2;
    if (_bid > 0)
        return _bid;
    return std::nullopt;
}

void ChartAreaModel::_placeholders()
{
    ++_seriesGeneration;
    const QString symbol = activeSymbol();
    const double base = _liveQuoteMidFor(symbol).value_or(ZolnSymbols::basePrice(symbol));
    _candles = ChartBars::generateCandles(_currentBucketSec(), activePeriod(),
                                          ChartBars::seedOf(symbol), base);
    _tabLoaded[_activeTab] = false;
    _tabNoData[_activeTab] = false;
    _tabLoadFailed[_activeTab] = false;
}

void ChartAreaModel::_regenerateCandles()
{
    _placeholders();
    _changed();
    if (isLive())
        _fetchKlineFromApi();
}

QCoro::Task<> ChartAreaModel::refreshCandles()
{
    co_await _fetchKlineFromApi();
}

// ---- Loads ----

bool ChartAreaModel::_refetchAllowed(qint64 guardMs) const
{
    return !_lastAutoRefetch || _now() - *_lastAutoRefetch > guardMs;
}

QCoro::Task<> ChartAreaModel::_fetchKlineFromApi()
{
    if (!isLive())
        co_return;
    const int generation = ++_fetchGeneration;
    const int series = _seriesGeneration;
    const int index = _activeTab;
    const ChartTab tab = _tabs[index];
    QPointer<ChartAreaModel> self(this);
    KlinePage page;
    try {
        page = co_await _feed.klinePage(tab.symbol, std::nullopt,
                                        MarketApiService::periodToInterval(tab.period), klineCount);
    } catch (...) {
        page = KlinePage{}; // counts as a failed request
    }
    if (!self || !self->isLive())
        co_return;
    // Still the tab it was asked for: same place, symbol and period, no switch in between.
    const bool sameTab = series == _seriesGeneration && index == _activeTab &&
                         index < _tabs.size() && _tabs[index] == tab;

    if (page.candles.empty()) {
        if (sameTab) {
            _tabNoData[index] = page.emptySeries; // this request's own answer, not the client's
            // A tab without bars says that its load failed rather than go on reading "loading";
            // a tab with bars keeps them.
            _tabLoadFailed[index] = !page.emptySeries;
        }
        if (!page.emptySeries)
            ++_failCount;
        _changed();
        co_return;
    }
    _failCount = 0;
    if (generation != _fetchGeneration || !sameTab) {
        _changed();
        co_return;
    }

    const double threshold = ChartBars::anchorThreshold(tab.symbol, tab.period);
    const CandleList merged =
        ChartBars::mergeCandles(_candles, ChartBars::candlesFromRows(page.candles), threshold);
    CandleList valid;
    for (const Candle &bar : merged)
        if (allAboveZero(bar))
            valid.append(bar);
    const ChartBars::AnchorFiltered filtered = ChartBars::filterByAnchor(valid, threshold);
    if (filtered.kept.isEmpty()) {
        // Nothing survived the filters: keep the bars on screen rather than an empty series.
        debugLine(QStringLiteral("kline %1 %2: no valid candle left after filtering")
                      .arg(tab.symbol, tab.period));
        _tabNoData[index] = true;
        _tabLoadFailed[index] = false;
        _changed();
        co_return;
    }
    // A reload of the bars shown brings new bars as the live bar does; a first load shows the
    // newest.
    const bool reload = _tabLoaded.value(index, false) && !_autoScroll;
    const int added = reload ? newerBars(filtered.kept, _candles) : 0;
    _candles = filtered.kept;
    if (reload)
        _barOffset = std::clamp(_barOffset + added, 0, _maxBarOffset());
    else
        _barOffset = 0;
    _historyExhausted = false;
    _hasMoreHistory.reset();
    _anchorViolation = ChartBars::anchorViolation(_candles, threshold);
    _tabLoaded[index] = true;
    _tabNoData[index] = false;
    _tabLoadFailed[index] = false;
    _changed();

    if (filtered.recheck && _refetchAllowed(autoRefetchGuardMs)) {
        // After the next frame; the shared stamp keeps a service that answers the same page
        // again from being asked in a tight loop.
        QTimer::singleShot(0, this, [this, generation] {
            if (!isLive() || generation != _fetchGeneration)
                return;
            _lastAutoRefetch = _now();
            _fetchKlineFromApi();
        });
    }

    const bool jump = ChartBars::detectPriceJump(page.candles, tab.symbol);
    const int rows = int(page.candles.size());
    if ((rows < 30 || jump || _anchorViolation) && _refetchAllowed(autoRefetchGuardMs)) {
        const QString reason = jump ? QStringLiteral("price jump >=10%")
                               : _anchorViolation
                                   ? QStringLiteral("anchor violation")
                                   : QStringLiteral("incomplete (%1 candles)").arg(rows);
        _scheduleRefetch(generation, reason);
    }
}

void ChartAreaModel::_scheduleRefetch(int generation, QString reason)
{
    QTimer::singleShot(_timings.refetchDelay, this, [this, generation, reason] {
        if (!isLive() || generation != _fetchGeneration)
            return;
        debugLine(QStringLiteral("kline auto-refetch: ") + reason);
        _lastAutoRefetch = _now();
        _fetchKlineFromApi();
    });
}

// ---- Quotes and the live bar ----

QCoro::Task<> ChartAreaModel::_fetchQuote()
{
    const QString symbol = activeSymbol();
    const int series = _seriesGeneration;
    QPointer<ChartAreaModel> self(this);
    std::optional<Json> quote;
    bool failed = false;
    try {
        quote = co_await _feed.quote(symbol);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!isLive()) {
        ++_staleTicks;
        co_return;
    }
    if (series != _seriesGeneration) {
        // Asked for a symbol or period that is no longer shown: not this chart's price.
        _maybeRefetchFrozenChart();
        co_return;
    }
    if (failed || !quote || !quote->is_object()) {
        ++_staleTicks;
        ++_failCount;
        _changed();
        _maybeRefetchFrozenChart();
        co_return;
    }
    const double bid = MarketApiService::priceOf(*quote, "bid");
    const double ask = MarketApiService::priceOf(*quote, "ask");
    if (!(bid > 0 && ask > 0)) {
        ++_staleTicks;
        _maybeRefetchFrozenChart();
        co_return;
    }
    const double lastClose = _candles.isEmpty() ? 0 : _candles.last().close;
    const double mid = (bid + ask) / 2;
    if (lastClose > 0 && std::abs(mid - lastClose) / lastClose >= 0.15) {
        debugLine(QStringLiteral("quote anchor-guard(src): dirty quote mid=%1 (chartLastClose=%2) "
                                 "— not applied")
                      .arg(ChartBars::shortest(mid), ChartBars::shortest(lastClose)));
        ++_staleTicks;
        _maybeRefetchFrozenChart();
        co_return;
    }
    const bool unchanged = std::abs(bid - _prevBid) <= 1e-9 && std::abs(ask - _prevAsk) <= 1e-9;
    _prevBid = bid;
    _prevAsk = ask;
    _failCount = 0;
    _bid = bid;
    _ask = ask;
    _quoteSymbol = symbol;
    const bool applied = _applyLiveCandle(mid);
    if (!applied || unchanged)
        ++_staleTicks;
    else
        _staleTicks = 0;
    _changed();
    _maybeRefetchFrozenChart();
}

bool ChartAreaModel::_applyLiveCandle(double mid)
{
    const auto next = ChartBars::applyLiveCandle(
        _candles, mid, ChartBars::periodSeconds(activePeriod()), _now() / 1000);
    if (!next)
        return false;
    const int added = newerBars(*next, _candles);
    _candles = *next;
    _barsArrived(added);
    return true;
}

// ---- Watchdogs ----

void ChartAreaModel::_maybeRefetchFrozenChart()
{
    const qint64 now = _now();
    if (!_candles.isEmpty() && _candles.last().time && !_candles.last().placeholder) {
        const qint64 barDay = *_candles.last().time / 86400;
        const qint64 today = qint64(std::floor(double(now) / 86'400'000.0));
        if (barDay < today) {
            if (_lastAutoRefetch && now - *_lastAutoRefetch <= dayRolloverGuardMs)
                return; // the freeze check waits as well
            if (!isLive())
                return;
            _lastAutoRefetch = now;
            debugLine(QStringLiteral("day-rollover guard: last candle day < today, refetch kline"));
            _fetchKlineFromApi();
            return;
        }
    }
    if (_staleTicks < freezeTicks)
        return;
    if ((_lastAutoRefetch && now - *_lastAutoRefetch <= autoRefetchGuardMs) || !isLive())
        return;
    _staleTicks = 0;
    _lastAutoRefetch = now;
    debugLine(QStringLiteral("freeze-watchdog: quotes stale 12 ticks, refetch kline"));
    _fetchKlineFromApi();
}

// ---- Older history ----

void ChartAreaModel::_maybeLoadOlderHistory()
{
    if (_loadingOlder || _historyExhausted)
        return;
    if (_barOffset < _maxBarOffset() - 20)
        return;
    if (_hasMoreHistory != std::optional<bool>(false)) {
        _loadOlderHistory();
        return;
    }
    if (!_boundaryNoticeShown) {
        _boundaryNoticeShown = true;
        _showNotice(QStringLiteral("history_boundary"), 3);
    }
}

QCoro::Task<> ChartAreaModel::_loadOlderHistory()
{
    if (_loadingOlder || _historyExhausted || !isLive())
        co_return;
    if (_candles.isEmpty() || !_candles.first().time) {
        _historyExhausted = true;
        co_return;
    }
    if (_candles.first().placeholder)
        co_return; // placeholder bars are never paged
    const qint64 end = *_candles.first().time;
    const QString symbol = activeSymbol();
    const QString period = activePeriod();
    const int series = _seriesGeneration;
    _loadingOlder = true;
    QPointer<ChartAreaModel> self(this);
    KlinePage page;
    bool failed = false;
    try {
        page = co_await _feed.klinePage(symbol, end, MarketApiService::periodToInterval(period),
                                        klineCount);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    _loadingOlder = false;
    if (!isLive())
        co_return;
    if (series != _seriesGeneration) {
        debugLine(QStringLiteral("dropped an older page of %1 %2: the chart shows another series")
                      .arg(symbol, period));
        co_return;
    }
    if (failed || (page.candles.empty() && !page.emptySeries))
        co_return; // a failure: the next pan step asks again
    _hasMoreHistory = page.hasMore;
    const CandleList fresh = ChartBars::freshPageBars(page.candles, _candles);
    if (fresh.isEmpty()) {
        _historyExhausted = true;
        _hasMoreHistory = false;
        if (!_boundaryNoticeShown) {
            _boundaryNoticeShown = true;
            _showNotice(QStringLiteral("history_boundary"), 3);
        }
        _changed();
        co_return;
    }
    _candles = ChartBars::prependBars(fresh, _candles);
    _barOffset = std::clamp(_barOffset + int(fresh.size()), 0, _maxBarOffset());
    _changed();
}
