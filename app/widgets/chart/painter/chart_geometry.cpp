#include "widgets/chart/painter/chart_geometry.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace ChartGeometry {

namespace {

constexpr std::array<int, 11> labelSteps = {300,   600,   900,   1800,  3600, 7200,
                                            10800, 14400, 21600, 43200, 86400};

bool isDayPeriod(const QString &period)
{
    return period == QLatin1String("D1") || period == QLatin1String("W1");
}

bool isHourPeriod(const QString &period)
{
    return period == QLatin1String("H1") || period == QLatin1String("H4");
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool onStep(qint64 zonedTime, int step)
{
    return ((zonedTime % step) + step) % step == 0;
}

} // namespace

WindowRange windowRange(int total, int visibleCount, int barOffset)
{
    if (total < 1)
        return {};
    const int shown = std::clamp(visibleCount, 1, total);
    const qint64 end = std::clamp<qint64>(qint64(total) - barOffset, shown, total);
    return {int(end) - shown, int(end)};
}

Frame frame(QSizeF size, bool paneReserved)
{
    Frame f;
    f.width = size.width();
    f.height = size.height();
    f.plotWidth = f.width - priceAxisWidth;
    f.paneHeight = paneReserved ? (f.height - timeAxisHeight) * 0.25 : 0;
    f.mainHeight = f.height - timeAxisHeight - f.paneHeight;
    return f;
}

PriceScale priceScale(const CandleList &bars, WindowRange window, double mainHeight)
{
    double lowest = bars[window.start].low;
    double highest = bars[window.start].high;
    for (int i = window.start; i < window.end; ++i) {
        lowest = std::min(lowest, bars[i].low);
        highest = std::max(highest, bars[i].high);
    }
    const double range = std::max(highest - lowest, 0.0001);
    const double pad = 0.1 * range;
    PriceScale scale;
    scale.low = lowest - pad;
    scale.span = highest + pad - scale.low;
    scale.mainHeight = mainHeight;
    return scale;
}

double largestVolume(const CandleList &bars, WindowRange window)
{
    double largest = 0;
    for (int i = window.start; i < window.end; ++i)
        largest = std::max(largest, bars[i].volume);
    return largest;
}

int timeLabelInterval(qint64 spanSeconds)
{
    const qint64 target = std::abs(spanSeconds) / 6;
    int best = labelSteps.front();
    for (int step : labelSteps)
        if (std::abs(step - target) < std::abs(best - target))
            best = step; // strictly nearer: a tie keeps the smaller step
    return best;
}

QString fmtCandleTime(qint64 time, const QString &period, int tzOffsetSeconds)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(time + tzOffsetSeconds, Qt::UTC);
    const QString day =
        twoDigits(at.date().month()) + QLatin1Char('/') + twoDigits(at.date().day());
    const QString clock =
        twoDigits(at.time().hour()) + QLatin1Char(':') + twoDigits(at.time().minute());
    if (isDayPeriod(period))
        return day;
    if (isHourPeriod(period))
        return day + QLatin1Char(' ') + clock;
    return clock;
}

QList<int> timeLabelBars(const CandleList &bars, WindowRange window, const QString &period,
                         int tzOffsetSeconds)
{
    QList<int> labelled;
    const int count = window.count();
    if (count < 1)
        return labelled;
    if (isDayPeriod(period)) {
        const int step = std::clamp(count / 6, 1, count);
        for (int k = 0; k < 6; ++k) {
            const int bar = std::min(step * k, count - 1);
            if (bars[window.start + bar].time)
                labelled.append(bar);
        }
        return labelled;
    }
    const auto &first = bars[window.start].time;
    const auto &last = bars[window.end - 1].time;
    const int step = first && last ? timeLabelInterval(*last - *first) : 86400;
    std::optional<qint64> previous;
    for (int k = 0; k < count && labelled.size() < 6; ++k) {
        const auto &time = bars[window.start + k].time;
        if (!time)
            continue;
        const bool due =
            onStep(*time + tzOffsetSeconds, step) || (k == count - 1 && labelled.isEmpty());
        if (due && (!previous || *time - *previous >= step)) {
            labelled.append(k);
            previous = *time;
        }
    }
    return labelled;
}

double tooltipLeft(double x, double plotWidth)
{
    double left = x + 16 + 150 > plotWidth ? x - 166 : x + 16;
    // On a plot narrower than the box the lower limit wins.
    left = std::min(left, plotWidth - 152);
    return std::max(left, 2.0);
}

double lastCloseY(double y, double mainHeight)
{
    return std::max(std::min(y, mainHeight - 6), 8.0);
}

ValueRange genericPaneScale(std::span<const double> values, std::optional<double> lower,
                            std::optional<double> upper)
{
    // Without a value and a bound the scale stays inverted, so neither a zero line nor a line
    // is drawn.
    ValueRange r{lower.value_or(1e18), upper.value_or(-1e18)};
    if (lower && upper)
        return r;
    for (double value : values)
        if (!std::isnan(value)) {
            r.lo = std::min(r.lo, value);
            r.hi = std::max(r.hi, value);
        }
    if (r.lo == r.hi) {
        r.lo -= 1;
        r.hi += 1;
    }
    return r;
}

double bodyWidth(double slotWidth)
{
    return std::max(0.6 * slotWidth, std::min(0.2, 0.8 * slotWidth));
}

} // namespace ChartGeometry
