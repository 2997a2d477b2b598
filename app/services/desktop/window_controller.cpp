#include "services/desktop/window_controller.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> &target()
{
    static QPointer<QWidget> window;
    return window;
}

QString &pendingTitle()
{
    static QString title;
    return title;
}
} // namespace

void WindowController::setTitle(const QString &title)
{
    pendingTitle() = title;
    if (target())
        target()->setWindowTitle(title);
}

void WindowController::setTarget(QWidget *window)
{
    target() = window;
    if (window && !pendingTitle().isNull())
        window->setWindowTitle(pendingTitle());
}

QString WindowController::lastTitle()
{
    return pendingTitle();
}
