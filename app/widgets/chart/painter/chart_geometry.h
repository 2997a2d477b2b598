// The chart canvas's geometry and texts as plain functions: the visible window of bars, the
// areas of the canvas, the price scale, the time labels and the places of the last-close tag and
// the tooltip. The painter draws with them; the view's gestures and the tests read them.
#pragma once

#include "widgets/chart/painter/candle.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>
#include <span>

namespace ChartGeometry {

inline constexpr double timeAxisHeight = 20;
inline constexpr double priceAxisWidth = 60;

// Bars start … end − 1 of a series of `total` bars.
struct WindowRange {
    int start = 0;
    int end = 0;
    int count() const { return end - start; }
    bool operator==(const WindowRange &other) const = default;
};

// A bar offset larger than the data never pushes the window past the oldest bar.
WindowRange windowRange(int total, int visibleCount, int barOffset);

// The areas of a canvas of W × H logical pixels.
struct Frame {
    double width = 0;  // W
    double height = 0; // H
    double plotWidth = 0;
    double paneHeight = 0; // e: the reserved strip, 0 when no pane is shown
    double mainHeight = 0; // mainH
    double paneTop() const { return mainHeight + 4; }
    double paneContentHeight() const { return height - timeAxisHeight - paneTop(); }
};
Frame frame(QSizeF size, bool paneReserved);

// The vertical price scale of the main area over the window's bars.
struct PriceScale {
    double low = 0;
    double span = 1;
    double mainHeight = 0;
    double top() const { return low + span; }
    double priceToY(double price) const { return mainHeight - (price - low) / span * mainHeight; }
    double yToPrice(double y) const { return low + (mainHeight - y) / mainHeight * span; }
};
// Lowest low and highest high of the window, padded by a tenth of their range (at least 0.0001).
PriceScale priceScale(const CandleList &bars, WindowRange window, double mainHeight);
double largestVolume(const CandleList &bars, WindowRange window);

// The distance of time labels for a window spanning `spanSeconds`: the entry of the fixed steps
// nearest to a sixth of it, the smaller one on a tie.
int timeLabelInterval(qint64 spanSeconds);

// A bar time as the chart writes it: MM/DD for days and weeks, MM/DD HH:mm for hours, HH:mm
// otherwise, in the display zone.
QString fmtCandleTime(qint64 time, const QString &period, int tzOffsetSeconds);

// The window bars (0 = oldest shown) that carry a time label, in drawing order; one bar may
// appear more than once.
QList<int> timeLabelBars(const CandleList &bars, WindowRange window, const QString &period,
                         int tzOffsetSeconds);

// The left edge of the crosshair's tooltip box (150 px wide) beside a pointer at x.
double tooltipLeft(double x, double plotWidth);

// The last close's line, pinned near the edges of the main area when the price lies outside it.
double lastCloseY(double y, double mainHeight);

// The vertical scale of a generic pane series: the given bounds, widened by the values where a
// bound is missing; a flat scale is opened by 1 either way.
struct ValueRange {
    double lo = 0;
    double hi = 0;
    bool operator==(const ValueRange &other) const = default;
};
ValueRange genericPaneScale(std::span<const double> values, std::optional<double> lower,
                            std::optional<double> upper);

// The candle body width for a slot width w.
double bodyWidth(double slotWidth);

} // namespace ChartGeometry
