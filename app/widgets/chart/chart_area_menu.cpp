// The chart area's context menu and what its keys open: the indicator list of one category, the
// market-data dialogs of the active symbol and the cloud favourite.
#include "widgets/chart/chart_area.h"

#include "ui/notice.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/chart/chart_context_menu.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/market/trading_services.h"

void ChartArea::_connectChartMenu()
{
    connect(_canvas, &ChartCanvas::contextMenuRequested, this, &ChartArea::_showChartMenu);
    connect(&_model, &ChartAreaModel::indicatorSubmenuRequested, this,
            &ChartArea::_showIndicatorSubmenu);
    connect(&_model, &ChartAreaModel::multiTimeframeRequested, this,
            &ChartArea::_showMultiTimeframe);
    connect(&_model, &ChartAreaModel::tickChartRequested, this, &ChartArea::_showTickChart);
    connect(&_model, &ChartAreaModel::symbolPropsRequested, this,
            [this] { symbol_props_dialog::showSymbolPropsDialog(this, _model.activeSymbol()); });
    connect(&_model, &ChartAreaModel::addFavoriteRequested, this,
            [this] { _addCurrentChartToFavorites(); });
}

void ChartArea::_showChartMenu(QPoint windowPos)
{
    // The menu lies over the window and may outlive the chart area.
    QPointer<ChartArea> area(this);
    new ChartContextMenu(
        window(), windowPos, [area](const QString &key) { return area ? area->_t(key) : key; },
        [area, windowPos](const QString &key) {
            if (area)
                area->_model._handleChartMenuItem(key, windowPos);
        });
}

void ChartArea::_showIndicatorSubmenu(const QString &category, QPoint windowPos)
{
    QPointer<ChartArea> area(this);
    new ChartIndicatorList(
        window(), windowPos + QPoint(ChartMenuItems::panelWidth, 0), category,
        [area](const QString &key) { return area ? area->_t(key) : key; },
        [area](const QString &code) {
            if (area)
                area->_model.showIndicatorByCode(code);
        });
}

QCoro::Task<> ChartArea::_addCurrentChartToFavorites()
{
    const QString symbol = _model.activeSymbol();
    const TradingServices services = TradingServices::current();
    const TradingLogin login = services.login ? services.login() : TradingLogin{};
    if (!login.userId || login.token.isEmpty()) {
        showNotice(this, _t(QStringLiteral("please_login_first")), NoticeKind::Failure);
        co_return;
    }
    QPointer<ChartArea> self(this);
    bool added = false;
    if (services.changeFavorite)
        added = co_await services.changeFavorite(*login.userId, symbol, login.token, true);
    if (!self)
        co_return;
    if (!added) {
        showNotice(this, _t(QStringLiteral("add_failed")) + QStringLiteral(": ") + symbol,
                   NoticeKind::Failure);
        co_return;
    }
    if (const auto refresh = favoritesRefreshHook().get())
        (*refresh)();
    showNotice(this, _t(QStringLiteral("add_favorite")) + QStringLiteral(": ") + symbol,
               NoticeKind::Accent);
}

void ChartArea::_showMultiTimeframe()
{
    QPointer<ChartAreaModel> model(&_model);
    multi_timeframe_dialog::showMultiTimeframeDialog(
        this, _model.activeSymbol(), [model](const QString &period) {
            if (model && period != model->activePeriod())
                model->switchPeriod(period);
        });
}

void ChartArea::_showTickChart()
{
    tick_chart_dialog::showTickChartDialog(this, _model.activeSymbol());
}
