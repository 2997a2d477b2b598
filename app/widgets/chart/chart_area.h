// The chart window in the middle of the main window: the tab strip over the chart canvas. It owns
// the chart area's state (reached by the main window through its key), starts it when first shown
// and opens the dialogs the state asks for.
#pragma once

#include "widgets/chart/chart_area_model.h"

#include <QWidget>

class ChartTabStrip;
class LanguageService;
class PlainCandleCanvas;

class ChartArea : public QWidget {
    Q_OBJECT
public:
    ChartArea(ChartAreaKey &key, LanguageService &language, QWidget *parent = nullptr,
              ChartFeed feed = ChartFeed::gateway(), ChartAutoStore store = {},
              ChartTimings timings = {});
    ~ChartArea() override;

    ChartAreaModel &model() { return _model; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString _t(const QString &key) const;
    void _refresh();
    void _restyle();

    LanguageService &_language;
    ChartAreaModel _model;
    ChartTabStrip *_tabs = nullptr;
    PlainCandleCanvas *_canvas = nullptr;
};
