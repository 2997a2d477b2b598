#include "ui/right_to_left.h"

#include <QWidget>

namespace RightToLeft {

QRectF onScreen(const QWidget *surface, const QRectF &laidOut)
{
    if (!surface || !surface->isRightToLeft())
        return laidOut;
    return {surface->width() - laidOut.right(), laidOut.top(), laidOut.width(), laidOut.height()};
}

QRect onScreen(const QWidget *surface, const QRect &laidOut)
{
    return onScreen(surface, QRectF(laidOut)).toRect();
}

QString leftToRight(const QString &text)
{
    return QChar(0x2066) + text + QChar(0x2069); // LEFT-TO-RIGHT ISOLATE … POP DIRECTIONAL ISOLATE
}

QPointF laidOut(const QWidget *surface, const QPointF &onScreen)
{
    if (!surface || !surface->isRightToLeft())
        return onScreen;
    return {surface->width() - onScreen.x(), onScreen.y()};
}

} // namespace RightToLeft
