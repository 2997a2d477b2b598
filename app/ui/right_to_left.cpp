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

QPointF laidOut(const QWidget *surface, const QPointF &onScreen)
{
    if (!surface || !surface->isRightToLeft())
        return onScreen;
    return {surface->width() - onScreen.x(), onScreen.y()};
}

} // namespace RightToLeft
