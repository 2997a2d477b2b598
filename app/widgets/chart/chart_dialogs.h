// The dialogs that the chart area opens and that live above it: the chart tools, the market-data
// dialogs of the active symbol and the order dialog. The main window fills them in; a dialog left
// empty opens nothing. Each shows its dialog and returns at once.
#pragma once

#include "base/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;
struct IndicatorDef;

struct ChartDialogs {
    // Hands the added indicator to `onAdd` after the dialog has closed, at most once per opening.
    std::function<void(QWidget *context, std::function<void(const IndicatorDef &)> onAdd,
                       std::optional<QString> preselect)>
        indicators;
    // Edits the chart area's own list of drawing objects in place; `onChanged` runs after each
    // change, `locate` flashes one object on the chart.
    std::function<void(QWidget *context, Json &drawObjects, std::function<void()> onChanged,
                       std::function<void(const Json &record)> locate, QString period,
                       QString symbol)>
        drawObjects;
    // `exportWorkspace` answers the workspace map to save; `loadWorkspace` applies a loaded one and
    // answers its error, empty when the chart took it.
    std::function<void(QWidget *context, std::function<Json()> exportWorkspace,
                       std::function<QCoro::Task<QString>(Json)> loadWorkspace)>
        chartProfiles;
    // `onPeriod` receives the period of the tapped card.
    std::function<void(QWidget *context, QString symbol,
                       std::function<void(const QString &period)> onPeriod)>
        multiTimeframe;
    std::function<void(QWidget *context, QString symbol)> tickChart;
    std::function<void(QWidget *context, QString symbol)> symbolProps;
    // `side` "buy" or "sell"; none: the dialog's own default.
    std::function<void(QWidget *context, QString symbol, std::optional<QString> side)> order;

    // The set the chart areas use.
    static ChartDialogs &current();
};
