// The chart window in the middle of the main window: the tab strip over the chart canvas. It owns
// the chart area's state (reached by the main window through its key), starts it when first shown
// and opens the dialogs the state asks for.
#pragma once

#include "widgets/chart/chart_area_model.h"
#include "widgets/chart/painter/chart_geometry.h"

#include <QWidget>

class ChartCanvas;
class ChartInfoBar;
class ChartQuoteRow;
class ChartTabStrip;
class LanguageService;

class ChartArea : public QWidget {
    Q_OBJECT
public:
    ChartArea(ChartAreaKey &key, LanguageService &language, QWidget *parent = nullptr,
              ChartFeed feed = ChartFeed::gateway(), ChartAutoStore store = {},
              ChartTimings timings = {});
    ~ChartArea() override;

    ChartAreaModel &model() { return _model; }
    ChartCanvas *canvas() const { return _canvas; }

    static ChartGeometry::WindowRange windowRange(int total, int visibleCount, int barOffset)
    {
        return ChartGeometry::windowRange(total, visibleCount, barOffset);
    }

    // The quote row's boxes: the order dialog for the active symbol, nothing preselected.
    void _openOrderDialog();
    // The one-click pads around a position in the window, for the symbol active now.
    void _showOneClickOverlay(QPoint windowPos);
    // The chart profiles dialog with the workspace exporter and loader of this chart area.
    void _showChartProfiles();

    // The context menu at a right-click's window position, and what its keys open.
    void _showChartMenu(QPoint windowPos);
    void _showIndicatorSubmenu(const QString &category, QPoint windowPos);
    QCoro::Task<> _addCurrentChartToFavorites();
    void _showMultiTimeframe();
    void _showTickChart();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString _t(const QString &key) const;
    void _refresh();
    void _restyle();
    void _addDivider(QLayout *column);
    void _connectChartMenu();

    LanguageService &_language;
    ChartAreaModel _model;
    ChartTabStrip *_tabs = nullptr;
    ChartInfoBar *_infoBar = nullptr;
    ChartQuoteRow *_quoteRow = nullptr;
    ChartCanvas *_canvas = nullptr;
};
