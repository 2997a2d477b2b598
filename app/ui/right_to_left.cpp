#include "ui/right_to_left.h"

#include <QRegularExpression>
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

QString figuresLeftToRight(const QString &text)
{
    static const QRegularExpression figure(QStringLiteral("[$+\\-\\x{2212}]*\\d+(?:[.,]\\d+)*%?"));
    QString out;
    qsizetype at = 0;
    for (const QRegularExpressionMatch &match : figure.globalMatch(text)) {
        out += text.mid(at, match.capturedStart() - at) + leftToRight(match.captured());
        at = match.capturedEnd();
    }
    return out + text.mid(at);
}

QPointF laidOut(const QWidget *surface, const QPointF &onScreen)
{
    if (!surface || !surface->isRightToLeft())
        return onScreen;
    return {surface->width() - onScreen.x(), onScreen.y()};
}

} // namespace RightToLeft
