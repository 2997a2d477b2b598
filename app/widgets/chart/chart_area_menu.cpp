// The chart area's context menu and what its keys open: the indicator list of one category, the
// market-data dialogs of the active symbol and the cloud favourite.
#include "widgets/chart/chart_area.h"

#include "services/session/trading_services.h"
#include "ui/notice.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/chart/chart_dialogs.h"
#include "widgets/chart/overlays/chart_context_menu.h"

// Connects right-clicks on the canvas and requests from the model to the menus, dialogs and
// favourite call of the chart area. A right-click opens the menu, the chosen key goes to the
// model, and the model's signals come back to the handlers here, which read the active symbol at
// that moment. Dialogs are looked up when asked for, and one that is not set simply does not open.
// Callbacks given to menus and dialogs hold guarded pointers, so they do nothing to a chart that
// has gone.
void ChartArea::_connectChartMenu()
{
    connect(_canvas, &ChartCanvas::contextMenuRequested, this, &ChartArea::_showChartMenu);
    connect(&_model, &ChartAreaModel::indicatorSubmenuRequested, this,
            &ChartArea::_showIndicatorSubmenu);
    connect(&_model, &ChartAreaModel::multiTimeframeRequested, this,
            &ChartArea::_showMultiTimeframe);
    connect(&_model, &ChartAreaModel::tickChartRequested, this, &ChartArea::_showTickChart);
    connect(&_model, &ChartAreaModel::symbolPropsRequested, this, [this] {
        if (const auto &open = ChartDialogs::current().symbolProps)
            open(this, _model.activeSymbol());
    });
    connect(&_model, &ChartAreaModel::addFavoriteRequested, this,
            [this] { _addCurrentChartToFavorites(); });
}

void ChartArea::_showChartMenu(QPoint windowPos)
{
    // The menu lies over the window and may outlive the chart area.
    QPointer<ChartArea> area(this);
    // The switch states are read once, as the menu opens.
    const QHash<QString, bool> switches = {{QStringLiteral("grid"), _model.showGrid()},
                                           {QStringLiteral("volume"), _model.showVolume()},
                                           {QStringLiteral("one_click"), _model.oneClick()}};
    new ChartContextMenu(
        window(), windowPos, [area](const QString &key) { return area ? area->_t(key) : key; },
        [area, windowPos](const QString &key) {
            // The right-click's position travels with the key, so the model can pass it on to
            // whatever opens next.
            if (area)
                area->_model._handleChartMenuItem(key, windowPos);
        },
        switches);
}

// If the chart area goes first, labels fall back to their untranslated keys and a picked indicator
// is ignored.
void ChartArea::_showIndicatorSubmenu(const QString &category, QPoint windowPos)
{
    QPointer<ChartArea> area(this);
    new ChartIndicatorList(
        window(), windowPos, category,
        [area](const QString &key) { return area ? area->_t(key) : key; },
        [area](const QString &code) {
            if (area)
                area->_model.showIndicatorByCode(code);
        });
}

QCoro::Task<> ChartArea::_addCurrentChartToFavorites()
{
    // Read before the wait, so the request and both messages name the same symbol even if the user
    // switches tabs meanwhile.
    const QString symbol = _model.activeSymbol();
    const TradingServices services = TradingServices::current();
    const LoginSnapshot login = services.login ? services.login() : LoginSnapshot{};
    if (!login.userId || login.token.isEmpty()) {
        showNotice(this, _t(QStringLiteral("please_login_first")), NoticeKind::Failure);
        co_return;
    }
    QPointer<ChartArea> self(this);
    // Stays false when no favourite service is set, so that case is reported as a failed add.
    bool added = false;
    if (services.changeFavorite)
        added = co_await services.changeFavorite(*login.userId, symbol, login.token, true);
    // The widget can be destroyed during the wait, so this check must precede every use of its
    // members.
    if (!self)
        co_return;
    if (!added) {
        showNotice(this, _t(QStringLiteral("add_failed")) + QStringLiteral(": ") + symbol,
                   NoticeKind::Failure);
        co_return;
    }
    // Runs only after a successful add, and only if a refresh function is registered.
    if (const auto refresh = favoritesRefreshHook().get())
        (*refresh)();
    showNotice(this, _t(QStringLiteral("add_favorite")) + QStringLiteral(": ") + symbol,
               NoticeKind::Accent);
}

void ChartArea::_showMultiTimeframe()
{
    const auto &open = ChartDialogs::current().multiTimeframe;
    if (!open)
        return;
    // The period applies to whichever tab is active when it is picked. Picking the one already
    // shown, say M15 on an M15 chart, is ignored, because switching would replace the loaded bars
    // with placeholders and load them again.
    QPointer<ChartAreaModel> model(&_model);
    open(this, _model.activeSymbol(), [model](const QString &period) {
        if (model && period != model->activePeriod())
            model->switchPeriod(period);
    });
}

void ChartArea::_showTickChart()
{
    if (const auto &open = ChartDialogs::current().tickChart)
        open(this, _model.activeSymbol());
}
