// The chart canvas's geometry and texts as plain functions: the visible window of bars, the
// areas of the canvas, the price scale, the time labels and the places of the last-close tag and
// the tooltip. The painter draws with them; the view's gestures and the tests read them.
#pragma once

#include "widgets/chart/painter/candle.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <cmath>
#include <functional>
#include <optional>
#include <span>

namespace ChartGeometry {

inline constexpr double timeAxisHeight = 20;
inline constexpr double priceAxisWidth = 60;

// Bars start … end − 1 of a series of `total` bars, followed by `empty` slots without a bar
// (the chart shift's margin after the newest bar).
struct WindowRange {
    int start = 0;
    int end = 0;
    int empty = 0;
    int count() const { return end - start; }
    int slotCount() const { return count() + empty; } // the plot's width is shared out among these
    bool operator==(const WindowRange &other) const = default;
};

// A bar offset larger than the data never pushes the window past the oldest bar. With a
// `margin`, the first `margin` steps of the offset take the empty slots after the newest bar
// away one by one, so a pan moves one bar at a time across it.
WindowRange windowRange(int total, int visibleCount, int barOffset, int margin = 0);
// The chart shift's margin for a window of `visibleCount` bars: about a tenth of the plot.
int shiftMargin(int visibleCount);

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

// The vertical price scale of the main area over the window's bars; on a logarithmic scale equal
// steps are equal ratios, and low and span are those of the logarithms.
struct PriceScale {
    double low = 0;
    double span = 1;
    double mainHeight = 0;
    bool log = false;
    double top() const { return low + span; } // a logarithm when log
    double valueOf(double price) const { return log ? std::log(price) : price; }
    double priceOf(double value) const { return log ? std::exp(value) : value; }
    double priceToY(double price) const
    {
        return mainHeight - (valueOf(price) - low) / span * mainHeight;
    }
    double yToPrice(double y) const { return priceOf(low + (mainHeight - y) / mainHeight * span); }
    // The price of the axis label at `row` of the six rows down from the top.
    double labelPrice(int row) const
    {
        return log ? yToPrice(mainHeight / 6 * row) : top() - span / 6 * row;
    }
};
// Lowest low and highest high of the window, padded by a tenth of their range (at least 0.0001,
// or its ratio on a logarithmic scale). Bars whose prices are not finite numbers take no part; a
// logarithmic scale over a price at or below 0 is linear.
PriceScale priceScale(const CandleList &bars, WindowRange window, double mainHeight,
                      bool log = false);
double largestVolume(const CandleList &bars, WindowRange window);
// All four prices are finite numbers, so the bar can be drawn.
bool drawable(const Candle &bar);

// The distance of time labels for a window spanning `spanSeconds`: the entry of the fixed steps
// nearest to a sixth of it, the smaller one on a tie. The labels start there and go to longer
// steps (days, weeks, months, years) while they would print over each other.
int timeLabelInterval(qint64 spanSeconds);

// A bar time as the chart writes it in the display zone, in the chosen time format ("HH:mm" and
// "HH:mm:ss" give the time of day, the two others the date as well): days and weeks show the date
// alone (MM/DD for the formats without one), hours add MM/DD to a time of day.
QString fmtCandleTime(qint64 time, const QString &period, int tzOffsetSeconds,
                      const QString &timeFormat = QStringLiteral("HH:mm"));

// One label of the time axis: a window bar (0 = oldest shown) and its text.
struct TimeLabel {
    int bar = 0;
    QString text;
    bool operator==(const TimeLabel &other) const = default;
};
// The time axis's labels, left to right: each on the first bar of a round time (a whole step of
// the label interval in the display zone), over the whole window, with the shortest interval at
// which no two of them, `width` px wide as measured, come closer than a gap and none runs past
// `axisWidth`. Without a bar on a round time the newest bar is labelled.
QList<TimeLabel> timeLabels(const CandleList &bars, WindowRange window, double slotWidth,
                            double axisWidth, const QString &period, int tzOffsetSeconds,
                            const QString &timeFormat,
                            const std::function<double(const QString &)> &width);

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
