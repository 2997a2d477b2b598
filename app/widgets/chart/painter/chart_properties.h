// The chart's display properties chosen in the chart properties dialog: the background, grid and
// candle colours, the time format of the time axis and the crosshair, and the price scale. A
// colour the user has not chosen is none and follows the look in force, so that a chart without
// choices looks as it always did.
#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>

#include <optional>

struct ChartProperties {
    std::optional<QRgb> background;
    std::optional<QRgb> grid;
    std::optional<QRgb> candleUp;
    std::optional<QRgb> candleDown;
    QString timeFormat = QStringLiteral("HH:mm");
    QString scaleMode = QStringLiteral("fixed"); // "fixed" or "log"

    bool logScale() const { return scaleMode == QLatin1String("log"); }
    // The colours in force: the chosen ones, else the look's own.
    QRgb shownBackground(bool darkUi) const
    {
        return background.value_or(darkUi ? 0xFF000000 : 0xFFE8EAF0);
    }
    QRgb shownGrid(bool darkUi) const { return grid.value_or(darkUi ? 0xFF333333 : 0xFFD8DCE4); }
    QRgb shownCandleUp() const { return candleUp.value_or(0xFF00C853); }
    QRgb shownCandleDown() const { return candleDown.value_or(0xFFFF1744); }
    // Whether the texts and lines on the canvas take the dark look's colours: those of the look
    // in force, or of a chosen background's lightness.
    bool darkCanvas(bool darkUi) const;
    bool operator==(const ChartProperties &other) const = default;

    // The formats and modes offered, in the dialog's order (formats are shown as they are).
    static const QStringList &timeFormats();
    static const QStringList &scaleModes();
};
