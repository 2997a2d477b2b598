// A row of the chart area that scrolls sideways when its content does not fit.
#pragma once

#include <QHBoxLayout>
#include <QScrollArea>

class QWidget;

namespace ChartRowFrame {

// Puts a sideways-scrolling strip of `height` px into `row` and answers the strip's layout.
QHBoxLayout *install(QWidget *row, int height);
QString textColour();      // the rows' plain text
QString secondaryColour(); // labels and idle buttons
// Gives `widget` the sheet unless it has it already: every new sheet styles the widget and its
// children again, and the rows are refreshed on every change of the chart.
void restyle(QWidget *widget, const QString &sheet);

} // namespace ChartRowFrame
