/*
 * Finds the text and pixel size at which a figure or symbol fits a width. A number's candidates
 * run from most decimals to none, and each is tried at all sizes before the next, so type shrinks
 * before decimals go.
 */
#include "widgets/market/figure_cell.h"

#include "widgets/market/market_watch_rows.h"

#include <QFontMetricsF>

#include <algorithm>
#include <optional>

namespace FigureCell {

namespace {

std::optional<Fit> firstFitting(const QStringList &candidates, const QFont &font, qreal width)
{
    // pixelSize() is -1 for a font set in points; then only smallestPixels is tried.
    const int largest = std::max(font.pixelSize(), smallestPixels);
    for (const QString &text : candidates) {
        QFont sized = font;
        for (int size = largest; size >= smallestPixels; --size) {
            sized.setPixelSize(size);
            if (QFontMetricsF(sized).horizontalAdvance(text) <= width)
                return Fit{text, size};
        }
    }
    return std::nullopt;
}

} // namespace

QStringList candidates(double value, int digits, const QString &prefix, const QString &suffix)
{
    QStringList texts;
    for (int d = std::clamp(digits, 0, kMaxDigits); d >= 0; --d)
        texts << prefix + fixedText(value, d) + suffix;
    return texts;
}

Fit fit(const QStringList &candidates, const QFont &font, qreal width)
{
    // When not even the whole number fits, an ellipsis stands in, as cut digits would read as
    // another value.
    return firstFitting(candidates, font, width).value_or(Fit{QStringLiteral("…"), smallestPixels});
}

Fit fitSymbol(const QString &symbol, const QFont &font, qreal width)
{
    if (const std::optional<Fit> whole = firstFitting({symbol}, font, width))
        return *whole;
    QFont smallest = font;
    smallest.setPixelSize(smallestPixels);
    return {QFontMetricsF(smallest).elidedText(symbol, Qt::ElideRight, width), smallestPixels};
}

} // namespace FigureCell
