#include "screens/chart_dialog_wiring.h"

#include "widgets/chart/chart_dialogs.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/market/order_dialog.h"

namespace {

ChartDialogs applicationDialogs()
{
    ChartDialogs dialogs;
    dialogs.indicators = [](QWidget *context, std::function<void(const IndicatorDef &)> onAdd,
                            std::optional<QString> preselect) {
        indicator_dialog::showIndicatorDialog(context, std::move(onAdd), preselect);
    };
    dialogs.drawObjects = [](QWidget *context, Json &drawObjects, std::function<void()> onChanged,
                             std::function<void(const Json &)> locate, QString period,
                             QString symbol) {
        draw_objects_dialog::showDrawObjectsDialog(context, drawObjects, std::move(onChanged),
                                                   std::move(locate), period, symbol);
    };
    dialogs.chartProfiles = [](QWidget *context, std::function<Json()> exportWorkspace,
                               std::function<QCoro::Task<QString>(Json)> loadWorkspace) {
        chart_profiles_dialog::showChartProfilesDialog(context, std::move(exportWorkspace),
                                                       std::move(loadWorkspace));
    };
    dialogs.multiTimeframe = [](QWidget *context, QString symbol,
                                std::function<void(const QString &)> onPeriod) {
        multi_timeframe_dialog::showMultiTimeframeDialog(context, symbol, std::move(onPeriod));
    };
    dialogs.tickChart = [](QWidget *context, QString symbol) {
        tick_chart_dialog::showTickChartDialog(context, symbol);
    };
    dialogs.symbolProps = [](QWidget *context, QString symbol) {
        symbol_props_dialog::showSymbolPropsDialog(context, symbol);
    };
    dialogs.order = [](QWidget *context, QString symbol, std::optional<QString> side) {
        OrderDialogOptions options;
        options.side = side;
        showOrderDialog(context, symbol, options);
    };
    return dialogs;
}

} // namespace

namespace ChartDialogWiring {

void install()
{
    ChartDialogs::current() = applicationDialogs();
}

} // namespace ChartDialogWiring
