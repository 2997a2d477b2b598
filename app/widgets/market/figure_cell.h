// A figure in a cell of the quote list that may be too narrow for it. It never loses its sign or
// its leading digits: it is drawn smaller, then with fewer decimals, and only as a lone "…" when
// not even its whole part fits.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace FigureCell {

// The smallest pixel size a figure is drawn at.
inline constexpr int smallestPixels = 8;

// The texts of `value` to try: with `digits` decimals first, then one fewer each, rounded, down to
// none; each with `prefix` and `suffix`.
QStringList candidates(double value, int digits, const QString &prefix = {},
                       const QString &suffix = {});

struct Fit {
    QString text;
    int pixelSize = smallestPixels;
};

// The first candidate that fits `width` at `font`'s pixel size or a smaller one down to
// smallestPixels, at the largest such size; "…" at smallestPixels when none fits.
Fit fit(const QStringList &candidates, const QFont &font, qreal width);

// A symbol: whole at `font`'s pixel size or a smaller one down to smallestPixels, else elided
// at its end.
Fit fitSymbol(const QString &symbol, const QFont &font, qreal width);

} // namespace FigureCell
