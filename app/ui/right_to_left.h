// Custom-painted rows and tables are laid out left to right; under a right-to-left language the
// surface they are painted on shows them mirrored as a whole, and the painter turns the text
// alignment by itself. Painting and hit tests both go through here, so they always agree.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace RightToLeft {

// Where a laid-out rectangle shows on `surface` (unchanged left to right, or without a surface).
QRectF onScreen(const QWidget *surface, const QRectF &laidOut);
QRect onScreen(const QWidget *surface, const QRect &laidOut);
// Where a point of `surface` lies in the layout.
QPointF laidOut(const QWidget *surface, const QPointF &onScreen);

// `text` as a run that reads left to right in a paragraph of either direction (a Unicode
// isolate): a figure keeps its sign before its digits, a symbol its ellipsis after its letters.
QString leftToRight(const QString &text);
// `text` with each stretch of it that reads left to right made such a run: figures ("$-12.5",
// "+0.25%"), dates and times ("2026-12-18 09:21"), order and account numbers ("#ZD100005",
// "R-1001"); words of a right-to-left script keep their place between them.
QString figuresLeftToRight(const QString &text);

} // namespace RightToLeft
