// Stand-ins until the dialogs exist: each definition here is removed by the file that brings the
// real dialog, so that callers link and keep working in between (they only write a debug line).
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include "services/desktop/diagnostics.h"

namespace {
void notYet(const char *what)
{
    Diagnostics::debugLine(QStringLiteral("ChartTools"),
                           QStringLiteral("%1 is not available yet").arg(QLatin1String(what)));
}
} // namespace

namespace indicator_dialog {
void showIndicatorDialog(QWidget *, std::function<void(const IndicatorDef &)>,
                         const std::optional<QString> &)
{
    notYet("indicator dialog");
}
} // namespace indicator_dialog

namespace chart_props_dialog {
void showChartPropsDialog(QWidget *)
{
    notYet("chart properties dialog");
}
} // namespace chart_props_dialog
