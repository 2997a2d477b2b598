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

namespace {

enum class Flow { leftToRight, rightToLeft, neutral };

// A word reads left to right when it holds a digit or a left-to-right letter and no letter of a
// right-to-left script: "-5.30", "12-21", "09:21", "R-1001", "#ZD100005", "@1.16844".
Flow flowOf(QStringView word)
{
    bool strong = false;
    for (const QChar c : word) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
            return Flow::rightToLeft;
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirAN:
            strong = true;
            break;
        default:
            break;
        }
    }
    return strong ? Flow::leftToRight : Flow::neutral;
}

} // namespace

QString figuresLeftToRight(const QString &text)
{
    // One run from the first such word to the last one before a word of the other direction, so
    // that a date and its time ("2026-12-18 09:21") keep their order, and the marks between them.
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString out;
    qsizetype at = 0;   // copied up to here
    qsizetype run = -1; // where the open run starts
    qsizetype runEnd = 0;
    const auto close = [&] {
        if (run < 0)
            return;
        out += text.mid(at, run - at) + leftToRight(text.mid(run, runEnd - run));
        at = runEnd;
        run = -1;
    };
    for (const QRegularExpressionMatch &match : word.globalMatch(text)) {
        switch (flowOf(match.capturedView())) {
        case Flow::leftToRight:
            if (run < 0)
                run = match.capturedStart();
            runEnd = match.capturedEnd();
            break;
        case Flow::rightToLeft:
            close();
            break;
        case Flow::neutral:
            break;
        }
    }
    close();
    return out + text.mid(at);
}

QPointF laidOut(const QWidget *surface, const QPointF &onScreen)
{
    if (!surface || !surface->isRightToLeft())
        return onScreen;
    return {surface->width() - onScreen.x(), onScreen.y()};
}

} // namespace RightToLeft
