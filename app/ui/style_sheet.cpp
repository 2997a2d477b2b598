/*
 * An exact text comparison decides whether the widget gets the sheet.
 */
#include "ui/style_sheet.h"

#include <QWidget>

void restyle(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
