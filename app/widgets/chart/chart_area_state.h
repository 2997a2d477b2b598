// What the main window, the menu bar, the keys and the chart tools call on the chart area: its
// public operations, the key that reaches them while a chart area exists, and the favourites
// slot the chart area calls after adding a favourite.
#pragma once

#include "base/json.h"
#include "services/account/terminal_hooks.h"
#include "widgets/chart/painter/chart_properties.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct IndicatorDef; // one indicator on a chart: type code, period, colour, dashed

class ChartAreaState {
public:
    virtual ~ChartAreaState() = default;

    // Tabs and periods; each reloads the active tab's candles and saves the chart state.
    virtual void openSymbol(const QString &symbol) = 0;   // activate or append (symbol, "M15")
    virtual void switchSymbol(const QString &symbol) = 0; // the active tab keeps its period
    virtual void switchPeriod(const QString &period) = 0; // "M1" to "W1", not validated
    virtual void _showNewChartDialog() = 0;

    // The active tab, read by the data-window launcher.
    virtual QString activeSymbol() const = 0;
    virtual QString activePeriod() const = 0;

    // Indicators and drawing
    virtual void showIndicatorByCode(const QString &code) = 0; // the indicator dialog, preselected
    virtual void addIndicator(const IndicatorDef &indicator) = 0; // unless type and period exist
    virtual void setDrawTool(const QString &tool) = 0;            // "none" ends drawing

    // View switches. Chart shift keeps a margin after the newest bar; auto-scroll brings the
    // newest bar into view as bars arrive, and without it the view stays where the user left it.
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual void toggleVolume() = 0;
    virtual void toggleGrid() = 0;
    virtual void toggleCrosshair() = 0;
    virtual void toggleChartShift() = 0;
    virtual void toggleAutoScroll() = 0;
    virtual bool showVolume() const = 0;
    virtual bool showGrid() const = 0;
    virtual bool chartShift() const = 0;
    virtual bool autoScroll() const = 0;

    // The colours, time format and price scale of the chart properties dialog; kept with the
    // chart state.
    virtual ChartProperties chartProperties() const = 0;
    virtual void setChartProperties(const ChartProperties &properties) = 0;

    // Candles: a new load of the active tab; completes when it has finished.
    virtual QCoro::Task<> refreshCandles() = 0;

    // Chart data and workspace maps. The appliers answer the error of a value of the wrong kind,
    // empty when the map was applied.
    virtual Json getChartData() const = 0;
    virtual QString applyTemplate(const Json &templateMap) = 0;
    virtual Json exportWorkspaceState() const = 0;
    virtual QCoro::Task<QString> loadWorkspaceState(Json workspace) = 0;

    // Stores: the automatic template "autosave_<symbol>_<period>", and the PNG on the desktop
    // (its full path, none on any failure).
    virtual void saveChart() = 0;
    virtual std::optional<QString> exportChartPng() = 0;
};

// The main window's one key to the chart area's state: the state while its chart area lives,
// nullptr otherwise, so that every caller can skip the operation.
class ChartAreaKey {
public:
    // Called by the chart area when it is created; `chartArea` is the object whose life the state
    // shares.
    void attach(QObject *chartArea, ChartAreaState *state)
    {
        _chartArea = chartArea;
        _state = state;
    }

    ChartAreaState *state() const { return _chartArea ? _state : nullptr; }

private:
    QPointer<QObject> _chartArea;
    ChartAreaState *_state = nullptr;
};

// Installed by the quote list after its first frame; the chart area calls it right after a
// favourite was added, before its own notice.
OwnedSlot<std::function<void()>> &favoritesRefreshHook();
