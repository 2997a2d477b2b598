// Style sheets that are worked out again on every refresh.
#pragma once

class QString;
class QWidget;

// Gives `widget` the sheet unless it has it already: every new sheet polishes the widget and its
// children again, even one equal to the last.
void restyle(QWidget *widget, const QString &sheet);
