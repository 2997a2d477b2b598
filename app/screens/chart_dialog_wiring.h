// The chart area's dialogs as the main window opens them: the chart tools, the market-data dialogs
// and the order dialog.
#pragma once

namespace ChartDialogWiring {

// Makes every chart area open the application's dialogs.
void install();

} // namespace ChartDialogWiring
