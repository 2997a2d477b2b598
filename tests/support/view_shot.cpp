/*
 * Saves a picture of a widget or its whole window, doing nothing without a widget or a target
 * folder.
 */
#include "view_shot.h"

#include <QPixmap>
#include <QWidget>

void saveShot(QWidget *widget, const QString &name, bool window)
{
    const QString folder = qEnvironmentVariable("ZOLN_SHOT_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QWidget *target = window ? widget->window() : widget;
    target->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
