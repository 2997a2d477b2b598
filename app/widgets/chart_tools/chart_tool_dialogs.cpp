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

namespace template_dialog {
void showTemplateDialog(QWidget *, std::function<Json()>, std::function<void(const Json &)>)
{
    notYet("template dialog");
}
} // namespace template_dialog
