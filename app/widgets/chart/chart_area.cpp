/*
 * Stacks the tab strip, info bar, quote row and canvas over one ChartAreaModel, which the area
 * owns, and wires them together. Input from the tabs goes to the model, and its changed signal
 * leads to _refresh(), which brings the parts up to date from it. The model also asks for dialogs
 * by signal; several are opened through ChartDialogs::current(), where an unset entry means that
 * nothing opens. Callbacks given to dialogs hold the model by QPointer, as they may be called
 * after the area has gone.
 */
#include "widgets/chart/chart_area.h"

#include "base/app_globals.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "ui/notice.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/chart/chart_dialogs.h"
#include "widgets/chart/chart_info_bar.h"
#include "widgets/chart/chart_png_export.h"
#include "widgets/chart/chart_quote_row.h"
#include "widgets/chart/chart_row_frame.h"
#include "widgets/chart/chart_start_probe.h"
#include "widgets/chart/chart_tab_strip.h"
#include "widgets/chart/overlays/new_chart_dialog.h"
#include "widgets/chart/overlays/note_prompt.h"
#include "widgets/chart/overlays/one_click_pads.h"

#include <QVBoxLayout>

namespace {

// The note's text for a drawing placed at `start`; the chart area may be gone when it comes.
QCoro::Task<> askNoteText(QPointer<QWidget> context, QPointer<ChartAreaModel> model,
                          std::function<QString(const QString &)> t, QPointF start, QString symbol,
                          QString period)
{
    // The position, symbol and period are held by the coroutine from the moment of the request, so
    // the model still learns which chart was meant if another tab is chosen while the prompt is
    // open.
    const auto text = co_await note_prompt::promptNoteText(context, std::move(t));
    if (context && model)
        model->_noteEntered(start, symbol, period, text);
}

// A function of its own rather than a coroutine lambda: captures live in the lambda object, which
// may be destroyed during the wait, whereas parameters taken by value live in the coroutine.
QCoro::Task<QString> loadInto(QPointer<ChartAreaModel> model, Json workspace)
{
    if (!model)
        co_return QStringLiteral("the chart is closed");
    co_return co_await model->loadWorkspaceState(std::move(workspace));
}
} // namespace

ChartArea::ChartArea(ChartAreaKey &key, LanguageService &language, QWidget *parent, ChartFeed feed,
                     ChartAutoStore store, ChartTimings timings)
    : QWidget(parent), _language(language),
      _model(std::move(feed), std::move(store), std::move(timings))
{
    setObjectName(QStringLiteral("chartArea"));
    // A plain QWidget subclass does not paint a style sheet's background without this attribute,
    // and _restyle() sets one for the area.
    setAttribute(Qt::WA_StyledBackground);
    // Before the children exist: a sheet given to a finished area styles all of them again.
    _restyle();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _tabs = new ChartTabStrip(this);
    column->addWidget(_tabs);
    const auto t = [this](const QString &k) { return _t(k); };
    _addDivider(column);
    _infoBar = new ChartInfoBar(_model, this);
    column->addWidget(_infoBar);
    _addDivider(column);
    _quoteRow = new ChartQuoteRow(_model, t, this);
    column->addWidget(_quoteRow);
    _addDivider(column);
    _canvas = new ChartCanvas(_model, t, this);
    // Only the canvas has a stretch factor, so it takes the height the rows and dividers leave.
    column->addWidget(_canvas, 1);
    connect(_quoteRow, &ChartQuoteRow::orderDialogRequested, this, &ChartArea::_openOrderDialog);
    connect(_canvas, &ChartCanvas::oneClickRequested, this, &ChartArea::_showOneClickOverlay);

    connect(_tabs, &ChartTabStrip::tabClicked, &_model, &ChartAreaModel::_switchTab);
    connect(_tabs, &ChartTabStrip::closeClicked, &_model, &ChartAreaModel::_closeTab);
    connect(_tabs, &ChartTabStrip::addClicked, &_model, &ChartAreaModel::_showNewChartDialog);
    connect(&_model, &ChartAreaModel::changed, this, &ChartArea::_refresh);
    connect(&_model, &ChartAreaModel::noticeRequested, this, [this](const QString &k, int seconds) {
        showNotice(this, _t(k), NoticeKind::Plain, seconds);
    });
    connect(&_model, &ChartAreaModel::newChartDialogRequested, this, [this] {
        // The model is a member and dies with the area, which turns this pointer null. A symbol
        // picked after that adds no tab.
        QPointer<ChartAreaModel> model(&_model);
        new_chart_dialog::showNewChartDialog(
            this, [this](const QString &k) { return _t(k); },
            [model](const QString &symbol) {
                if (model)
                    model->_addTab(symbol);
            });
    });
    connect(&_model, &ChartAreaModel::indicatorDialogRequested, this, [this](const QString &code) {
        QPointer<ChartAreaModel> model(&_model);
        if (const auto &open = ChartDialogs::current().indicators)
            open(
                this,
                [model](const IndicatorDef &indicator) {
                    if (model)
                        model->addIndicator(indicator);
                },
                code);
    });
    connect(&_model, &ChartAreaModel::noteTextRequested, this,
            [this](QPointF start, const QString &symbol, const QString &period) {
                askNoteText(
                    this, &_model, [this](const QString &k) { return _t(k); }, start, symbol,
                    period);
            });
    connect(&_model, &ChartAreaModel::drawObjectsDialogRequested, this, [this] {
        QPointer<ChartAreaModel> model(&_model);
        const auto &open = ChartDialogs::current().drawObjects;
        if (!open)
            return;
        open(
            this, _model._editableDrawObjects(),
            [model] {
                if (model)
                    model->_drawObjectsEdited();
            },
            [model](const Json &record) {
                if (model)
                    model->_highlightDrawObject(record);
            },
            _model.activePeriod(), _model.activeSymbol());
    });
    connect(&_model, &ChartAreaModel::chartProfilesRequested, this, &ChartArea::_showChartProfiles);
    // The model gets its picture of the chart through this function. While the canvas is not
    // visible the result is a null QImage, which whoever uses the picture has to expect.
    _model.setCanvasPicture([this] {
        return _canvas->isVisible() ? _canvas->picture(ChartPngExport::pixelRatio) : QImage();
    });
    _connectChartMenu();
    connect(&_language, &LanguageService::changed, this, &ChartArea::_refresh);
    // The rows and the canvas take their colours from the look when they are refreshed.
    ThemeService::followApplication(this, [this] {
        _restyle();
        _refresh();
    });
    ChartStartProbe::installIfAsked(_model, _canvas);
    // The model is handed out only after the widgets and connections exist, so changes made
    // through the key reach the screen.
    key.attach(this, &_model);
    _restyle();
    // The first fill: the widgets have had no changed signal to follow yet.
    _refresh();
}

// This body runs before the member _model is destroyed, and the child widgets go later still, in
// QWidget's destructor. dispose() is therefore called while model and widgets are all still whole.
ChartArea::~ChartArea()
{
    _model.dispose();
}

// An empty text counts as missing, and the key itself is shown, so a gap in the translations is
// visible instead of leaving a blank label.
QString ChartArea::_t(const QString &key) const
{
    const QString text = _language.t(key);
    return text.isEmpty() ? key : text;
}

void ChartArea::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _restyle(); // the look may have changed while the area was out of the layout
    // Called each time the area is shown, not just the first, so start() has to bear being
    // repeated.
    _model.start();
}

void ChartArea::_addDivider(QLayout *column)
{
    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("chartDivider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);
}

// std::nullopt leaves the side open in the dialog; the one-click pads below pass the side that was
// clicked.
void ChartArea::_openOrderDialog()
{
    if (const auto &open = ChartDialogs::current().order)
        open(this, _model.activeSymbol(), std::nullopt);
}

void ChartArea::_showOneClickOverlay(QPoint windowPos)
{
    // Copied when the pads open, so the order is for the chart they were opened on, even if the
    // active tab changes before the click.
    const QString symbol = _model.activeSymbol();
    QPointer<QWidget> window(this->window());
    new OneClickPads(
        window, windowPos, [this](const QString &k) { return _t(k); },
        [window, symbol](const QString &side) {
            // The opener is looked up at the click and not when the pads open, and the window is
            // tested with it because it may have closed in between.
            if (const auto &open = ChartDialogs::current().order; window && open)
                open(window, symbol, side);
        });
}

void ChartArea::_showChartProfiles()
{
    const auto &open = ChartDialogs::current().chartProfiles;
    if (!open)
        return;
    QPointer<ChartAreaModel> model(&_model);
    // Both callbacks answer even when the chart has gone: the export gives an empty object, and
    // the load gives a message instead of touching the model.
    open(
        this, [model] { return model ? model->exportWorkspaceState() : Json::object(); },
        [model](Json workspace) -> QCoro::Task<QString> {
            return loadInto(model, std::move(workspace));
        });
}

// isDarkUi is read at the time of the call and the colours are written into the sheet as fixed
// values, so this must run again whenever the look changes.
void ChartArea::_restyle()
{
    ChartRowFrame::restyle(
        this,
        QStringLiteral("#chartArea { background: %1; } QWidget#chartDivider { background: %2; }")
            .arg(isDarkUi ? QStringLiteral("#000000") : QStringLiteral("#E8EAF0"),
                 isDarkUi ? QStringLiteral("#2E2E45") : QStringLiteral("#D5D5E0")));
}

// The tab strip has no model and is handed its tabs; the other three were given the model when
// they were made and read it themselves.
void ChartArea::_refresh()
{
    _tabs->setTabs(_model.tabs(), _model.activeTab());
    _infoBar->refresh();
    _quoteRow->refresh();
    _canvas->refresh();
}
