// The chart tools and market-data dialogs as the main window, the menu bar, the keys, the quote
// list and the chart area open them. Each takes a widget of the window it belongs to, shows its
// dialog and returns at once; none answers a value.
#pragma once

#include "base/json.h"
#include "widgets/chart/painter/chart_properties.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;
struct IndicatorDef;

namespace indicator_dialog {
// Hands the added indicator to `onAdd` after the dialog has closed, at most once per opening.
void showIndicatorDialog(QWidget *context, std::function<void(const IndicatorDef &)> onAdd,
                         const std::optional<QString> &preselect = std::nullopt);
} // namespace indicator_dialog

namespace template_dialog {
// `chartData` answers the chart data map to save; `applyTemplate` receives a loaded template.
void showTemplateDialog(QWidget *context, std::function<Json()> chartData,
                        std::function<void(const Json &)> applyTemplate);
} // namespace template_dialog

namespace chart_profiles_dialog {
// `exportWorkspace` answers the workspace map to save; `loadWorkspace` applies a loaded one and
// answers its error, empty when the chart took it.
void showChartProfilesDialog(QWidget *context, std::function<Json()> exportWorkspace,
                             std::function<QCoro::Task<QString>(Json)> loadWorkspace);
} // namespace chart_profiles_dialog

namespace chart_props_dialog {
// Starts from the chart's values in force; "ok" hands the values to `apply`.
void showChartPropsDialog(QWidget *context, ChartProperties inForce,
                          std::function<void(const ChartProperties &)> apply);
} // namespace chart_props_dialog

namespace draw_objects_dialog {
// Lists the drawing objects of one symbol and period from the chart area's own list, which it
// edits in place; `onChanged` runs after each change, `locate` flashes one object on the chart.
// The dialog closes when `context` goes, since the list lives with it.
void showDrawObjectsDialog(QWidget *context, Json &drawObjects, std::function<void()> onChanged,
                           std::function<void(const Json &record)> locate, const QString &period,
                           const QString &symbol);
} // namespace draw_objects_dialog

namespace data_window_dialog {
void showDataWindowDialog(QWidget *context, const QString &symbol, const QString &period);
} // namespace data_window_dialog

namespace multi_timeframe_dialog {
// `onPeriod` receives the period of the tapped card, just before the dialog closes.
void showMultiTimeframeDialog(QWidget *context, const QString &symbol,
                              std::function<void(const QString &period)> onPeriod);
} // namespace multi_timeframe_dialog

namespace tick_chart_dialog {
void showTickChartDialog(QWidget *context, const QString &symbol);
} // namespace tick_chart_dialog

namespace depth_dialog {
void showDepthDialog(QWidget *context, const QString &symbol);
} // namespace depth_dialog

namespace tick_history_dialog {
void showTickHistoryDialog(QWidget *context, const QString &symbol);
} // namespace tick_history_dialog

namespace symbol_props_dialog {
void showSymbolPropsDialog(QWidget *context, const QString &symbol);
} // namespace symbol_props_dialog
