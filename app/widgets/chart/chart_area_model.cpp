// Lifecycle, tabs, view switches and the held saves of the chart area's state.
#include "widgets/chart/chart_area_model.h"

#include "services/account/timezone_utils.h"
#include "widgets/chart/chart_bars.h"
#include "widgets/chart/painter/chart_geometry.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr int minVisibleBars = 5;
constexpr int maxVisibleBars = 500;
constexpr double zoomFactor = 0.7;

int zoomed(double bars)
{
    // Halves round away from zero: 3.5 gives 4, which the clamp then lifts to 5.
    return std::clamp(int(std::lround(bars)), minVisibleBars, maxVisibleBars);
}

} // namespace

ChartFeed ChartFeed::gateway()
{
    ChartFeed feed;
    // Plain functions handing back the client's own task: nothing of these lambdas is used after
    // they return.
    feed.klinePage = [](QString symbol, std::optional<qint64> endTime, QString interval,
                        int count) {
        return MarketApiService::instance().getKlinePage(std::move(symbol), endTime,
                                                         std::move(interval), count);
    };
    feed.quote = [](QString symbol) {
        return MarketApiService::instance().getMarketPrice(std::move(symbol));
    };
    return feed;
}

ChartAreaModel::ChartAreaModel(ChartFeed feed, ChartAutoStore store, ChartTimings timings,
                               QObject *parent)
    : QObject(parent), _feed(std::move(feed)), _store(std::move(store)),
      _timings(std::move(timings))
{
    _quoteTimer.setInterval(_timings.quotePoll);
    connect(&_quoteTimer, &QTimer::timeout, this, [this] { _fetchQuote(); });
    _highlightTimer.setSingleShot(true);
    connect(&_highlightTimer, &QTimer::timeout, this, &ChartAreaModel::_endHighlight);
    // Placeholder bars from the first moment, so that the series is never empty; the first load
    // starts with start().
    _placeholders();
}

ChartAreaModel::~ChartAreaModel()
{
    if (_started)
        dispose();
}

qint64 ChartAreaModel::_now() const
{
    return _timings.nowMs ? _timings.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// ---- Lifecycle ----

void ChartAreaModel::start()
{
    if (_started)
        return;
    _started = true;
    // A stored state that is read at once (the state file) restores its tabs before the first
    // load, so that only the restored tab's bars are asked for; one read later reloads it.
    _loadAutoState();
    if (!_autoStateLoaded || !_autoStateRestored)
        _regenerateCandles();
    _fetchQuote();
    _quoteTimer.start();
    _loadTimezone();
    connect(&TimezoneUtils::timezoneNotifier(), &TimezoneNotifier::changed, this,
            [this](const QString &zone) {
                if (!isLive())
                    return;
                _tzOffsetSec = TimezoneUtils::offsetHours(zone) * 3600;
                _changed();
            });
}

QCoro::Task<> ChartAreaModel::_loadTimezone()
{
    QPointer<ChartAreaModel> self(this);
    const QString zone = co_await TimezoneUtils::getTimezone();
    if (!self || !self->isLive())
        co_return;
    _tzOffsetSec = TimezoneUtils::offsetHours(zone) * 3600;
    _changed();
}

void ChartAreaModel::dispose()
{
    if (_disposed)
        return;
    _quoteTimer.stop();
    _highlightTimer.stop();
    disconnect(&TimezoneUtils::timezoneNotifier(), nullptr, this, nullptr);
    _saveAutoState();
    if (_store.flush)
        _store.flush();
    _disposed = true;
}

// ---- Saves ----

void ChartAreaModel::_saveAutoState()
{
    if (_disposed)
        return;
    if (!_autoStateLoaded) {
        _saveHeld = true; // written once the stored state has been read
        return;
    }
    if (_store.save)
        _store.save(_chartStateMap());
}

QCoro::Task<> ChartAreaModel::_loadAutoState()
{
    if (!_store.load) {
        _endAutoStateHold();
        co_return;
    }
    QPointer<ChartAreaModel> self(this);
    std::optional<Json> saved;
    try {
        saved = co_await _store.load();
    } catch (...) {
        saved.reset(); // a store that fails counts as no stored state
    }
    if (!self || !self->isLive())
        co_return;
    // The store hands over only a state it could read whole; one that fails here changes nothing.
    if (saved && _applyWorkspace(*saved).isEmpty()) {
        const ChartWorkspace::ViewState view = ChartWorkspace::readViewState(*saved);
        _chartShift = view.chartShift;
        _autoScroll = view.autoScroll;
        _properties = view.properties;
        _autoStateRestored = true;
        _regenerateCandles();
    }
    _endAutoStateHold();
}

void ChartAreaModel::_endAutoStateHold()
{
    _autoStateLoaded = true;
    if (_saveHeld) {
        _saveHeld = false;
        _saveAutoState();
    }
}

// ---- Tabs ----

void ChartAreaModel::_setActive(const ChartTab &tab)
{
    _tabs[_activeTab] = tab;
}

void ChartAreaModel::openSymbol(const QString &symbol)
{
    const auto it = std::find_if(_tabs.cbegin(), _tabs.cend(),
                                 [&](const ChartTab &tab) { return tab.symbol == symbol; });
    if (it != _tabs.cend()) {
        _activeTab = int(it - _tabs.cbegin());
    } else {
        _tabs.append({symbol, QStringLiteral("M15")});
        _activeTab = int(_tabs.size()) - 1;
    }
    _regenerateCandles();
    _saveAutoState();
}

void ChartAreaModel::switchSymbol(const QString &symbol)
{
    _setActive({symbol, activePeriod()});
    _regenerateCandles();
    _saveAutoState();
}

void ChartAreaModel::switchPeriod(const QString &period)
{
    _setActive({activeSymbol(), period});
    _regenerateCandles();
    _saveAutoState();
}

void ChartAreaModel::_switchTab(int index)
{
    if (index < 0 || index >= _tabs.size())
        return;
    _activeTab = index;
    _regenerateCandles();
    _saveAutoState();
}

void ChartAreaModel::_closeTab(int index)
{
    if (_tabs.size() <= 1 || index < 0 || index >= _tabs.size())
        return; // the last tab stays
    _tabs.removeAt(index);
    // The active number stays, so the tab that moved into its place becomes active.
    if (_activeTab >= _tabs.size())
        _activeTab = int(_tabs.size()) - 1;
    _regenerateCandles();
    _saveAutoState();
}

void ChartAreaModel::_addTab(const QString &symbol)
{
    _tabs.append({symbol, QStringLiteral("M15")});
    _activeTab = int(_tabs.size()) - 1;
    _regenerateCandles();
    _saveAutoState();
}

void ChartAreaModel::_showNewChartDialog()
{
    emit newChartDialogRequested();
}

// ---- Indicators, drawing and view switches ----

void ChartAreaModel::showIndicatorByCode(const QString &code)
{
    emit indicatorDialogRequested(code);
}

void ChartAreaModel::addIndicator(const IndicatorDef &indicator)
{
    const bool known =
        std::any_of(_indicators.cbegin(), _indicators.cend(), [&](const IndicatorDef &d) {
            return d.type() == indicator.type() && d.period() == indicator.period();
        });
    if (known)
        return;
    _indicators.append(indicator);
    _changed();
    _saveAutoState();
}

void ChartAreaModel::setDrawTool(const QString &tool)
{
    _chooseDrawTool(tool);
    _saveAutoState();
}

void ChartAreaModel::zoomIn()
{
    _visibleBars = zoomed(_visibleBars * zoomFactor);
    _changed();
}

void ChartAreaModel::zoomOut()
{
    _visibleBars = zoomed(_visibleBars / zoomFactor);
    _changed();
}

void ChartAreaModel::toggleVolume()
{
    _showVolume = !_showVolume;
    _changed();
    _saveAutoState();
}

void ChartAreaModel::toggleGrid()
{
    _showGrid = !_showGrid;
    _changed();
    _saveAutoState();
}

void ChartAreaModel::toggleCrosshair()
{
    _showCrosshair = !_showCrosshair;
    _changed();
}

void ChartAreaModel::toggleChartShift()
{
    _chartShift = !_chartShift;
    // Panned back, the same bars stay in view; at the newest bar the margin opens or closes.
    if (_barOffset > 0) {
        const int margin = ChartGeometry::shiftMargin(_visibleBars);
        _barOffset = std::clamp(_barOffset + (_chartShift ? margin : -margin), 0, _maxBarOffset());
    }
    _changed();
    _saveAutoState();
}

void ChartAreaModel::toggleAutoScroll()
{
    _autoScroll = !_autoScroll;
    _changed();
    _saveAutoState();
}

void ChartAreaModel::setChartProperties(const ChartProperties &properties)
{
    if (properties == _properties)
        return;
    _properties = properties;
    _changed();
    _saveAutoState();
}

void ChartAreaModel::_barsArrived(int added)
{
    if (added <= 0)
        return;
    _barOffset = _autoScroll ? 0 : std::min(_barOffset + added, _maxBarOffset());
}

void ChartAreaModel::toggleOneClick()
{
    _oneClick = !_oneClick;
    _changed();
}

int ChartAreaModel::_maxBarOffset() const
{
    // With chart shift the first steps of the offset take the margin away.
    return std::max(0, int(_candles.size()) - _visibleBars) +
           (_chartShift ? ChartGeometry::shiftMargin(_visibleBars) : 0);
}

void ChartAreaModel::setBarOffset(int offset)
{
    const int clamped = std::clamp(offset, 0, _maxBarOffset());
    if (clamped == _barOffset)
        return;
    _barOffset = clamped;
    _changed();
}
