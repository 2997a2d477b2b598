/*
 * Fills one table with the functions that open the chart's dialogs and makes it the current table
 * for all chart areas.
 */
#include "screens/chart_dialog_wiring.h"

#include "widgets/chart/chart_dialogs.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/market/order_dialog.h"

namespace ChartDialogWiring {

void install()
{
    ChartDialogs dialogs;
    dialogs.indicators = indicator_dialog::showIndicatorDialog;
    dialogs.drawObjects = draw_objects_dialog::showDrawObjectsDialog;
    dialogs.chartProfiles = chart_profiles_dialog::showChartProfilesDialog;
    dialogs.multiTimeframe = multi_timeframe_dialog::showMultiTimeframeDialog;
    dialogs.tickChart = tick_chart_dialog::showTickChartDialog;
    dialogs.symbolProps = symbol_props_dialog::showSymbolPropsDialog;
    // An adapter, since the order dialog takes its side inside an options object; no side stays no
    // side.
    dialogs.order = [](QWidget *context, QString symbol, std::optional<QString> side) {
        OrderDialogOptions options;
        options.side = side;
        showOrderDialog(context, symbol, options);
    };
    // Replaces the whole table, including entries set earlier.
    ChartDialogs::current() = dialogs;
}

} // namespace ChartDialogWiring
