/*
 * Holds the one shared set of dialogs, created empty on first use.
 */
#include "widgets/chart/chart_dialogs.h"

ChartDialogs &ChartDialogs::current()
{
    static ChartDialogs dialogs;
    return dialogs;
}
