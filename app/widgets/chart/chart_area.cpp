#include "widgets/chart/chart_area.h"

#include "app_globals.h"
#include "services/desktop/language_service.h"
#include "ui/notice.h"
#include "widgets/chart/chart_tab_strip.h"
#include "widgets/chart/new_chart_dialog.h"
#include "widgets/chart/plain_candle_canvas.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include <QVBoxLayout>

ChartArea::ChartArea(ChartAreaKey &key, LanguageService &language, QWidget *parent, ChartFeed feed,
                     ChartAutoStore store, ChartTimings timings)
    : QWidget(parent), _language(language),
      _model(std::move(feed), std::move(store), std::move(timings))
{
    setObjectName(QStringLiteral("chartArea"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _tabs = new ChartTabStrip(this);
    column->addWidget(_tabs);
    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("chartDivider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);
    _canvas = new PlainCandleCanvas(
        _model, [this](const QString &k) { return _t(k); }, this);
    column->addWidget(_canvas, 1);

    connect(_tabs, &ChartTabStrip::tabClicked, &_model, &ChartAreaModel::_switchTab);
    connect(_tabs, &ChartTabStrip::closeClicked, &_model, &ChartAreaModel::_closeTab);
    connect(_tabs, &ChartTabStrip::addClicked, &_model, &ChartAreaModel::_showNewChartDialog);
    connect(&_model, &ChartAreaModel::changed, this, &ChartArea::_refresh);
    connect(&_model, &ChartAreaModel::noticeRequested, this, [this](const QString &k, int seconds) {
        showNotice(this, _t(k), NoticeKind::Plain, seconds);
    });
    connect(&_model, &ChartAreaModel::newChartDialogRequested, this, [this] {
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
        indicator_dialog::showIndicatorDialog(
            this,
            [model](const IndicatorDef &indicator) {
                if (model)
                    model->addIndicator(indicator);
            },
            code);
    });
    connect(&_language, &LanguageService::changed, this, [this] { _canvas->update(); });
    key.attach(this, &_model);
    _restyle();
    _refresh();
}

ChartArea::~ChartArea()
{
    _model.dispose();
}

QString ChartArea::_t(const QString &key) const
{
    const QString text = _language.t(key);
    return text.isEmpty() ? key : text;
}

void ChartArea::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _restyle(); // the look may have changed while the area was out of the layout
    _model.start();
}

void ChartArea::_restyle()
{
    setStyleSheet(QStringLiteral("#chartArea { background: %1; } #chartDivider { background: %2; }")
                      .arg(isDarkUi ? QStringLiteral("#000000") : QStringLiteral("#E8EAF0"),
                           isDarkUi ? QStringLiteral("#2E2E45") : QStringLiteral("#D5D5E0")));
}

void ChartArea::_refresh()
{
    _tabs->setTabs(_model.tabs(), _model.activeTab());
    _canvas->update();
}
