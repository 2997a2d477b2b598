/*
 * Saves pictures of views as PNG files in two ways: by having the widget paint itself afresh, or
 * by copying the screen area its window covers. Both return early when the folder or widget is
 * missing.
 */
#include "view_shot.h"

#include <QPixmap>
#include <QScreen>
#include <QWidget>

void saveShot(QWidget *widget, const QString &name, bool window)
{
    const QString folder = qEnvironmentVariable("ZOLN_SHOT_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QWidget *target = window ? widget->window() : widget;
    target->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void saveScreenShot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZOLN_SHOT_DIR");
    if (folder.isEmpty() || !widget || !widget->screen())
        return;
    const QRect area = widget->window()->frameGeometry();
    // Window id 0 stands for the whole screen, so other windows lying over this area are copied
    // too.
    widget->screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
