#include "widgets/chart/painter/chart_geometry.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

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

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The year and month (1 to 12) of a day counted from 1970-01-01.
std::pair<qint64, int> yearMonthOf(qint64 days)
{
    // Civil from days, after H. Hinnant's algorithm.
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2), month};
}

// A step of the time axis: seconds up to half a day, then calendar days, weeks from Monday,
// months and years.
struct LabelStep {
    enum Unit { Seconds, Days, Weeks, Months, Years } unit;
    int count;

    // The round time a zoned time falls after: times of one bucket share a label.
    qint64 bucket(qint64 zoned) const
    {
        const qint64 day = floorDiv(zoned, 86400);
        switch (unit) {
        case Seconds:
            return floorDiv(zoned, count);
        case Days:
            return day;
        case Weeks:
            return floorDiv(day + 3, 7); // 1970-01-01 was a Thursday
        case Months: {
            const auto [year, month] = yearMonthOf(day);
            return floorDiv(year * 12 + month - 1, count);
        }
        case Years:
            return floorDiv(yearMonthOf(day).first, count);
        }
        return 0;
    }
};

// The steps from `start` seconds on, shortest first.
QList<LabelStep> stepsFrom(int start, const QString &period)
{
    QList<LabelStep> steps;
    if (period == QLatin1String("W1"))
        start = 7 * 86400;
    else if (isDayPeriod(period))
        start = 86400;
    for (int step : labelSteps)
        if (step >= start && step < 86400)
            steps.append({LabelStep::Seconds, step});
    if (start <= 86400)
        steps.append({LabelStep::Days, 1});
    steps.append({LabelStep::Weeks, 1});
    for (int months : {1, 3, 6})
        steps.append({LabelStep::Months, months});
    for (int years : {1, 2, 5, 10, 20, 50, 100})
        steps.append({LabelStep::Years, years});
    return steps;
}

// The formats without a date give the chart's own MM/DD.
QString datePart(const QString &timeFormat)
{
    if (!timeFormat.contains(QLatin1Char('d')))
        return QStringLiteral("MM/dd");
    const qsizetype clock = timeFormat.indexOf(QLatin1Char('H'));
    return (clock < 0 ? timeFormat : timeFormat.left(clock)).trimmed();
}

QString clockPart(const QString &timeFormat)
{
    const qsizetype clock = timeFormat.indexOf(QLatin1Char('H'));
    return clock < 0 ? QStringLiteral("HH:mm") : timeFormat.mid(clock);
}

// What a label of `step` writes, as a format of QDateTime::toString.
QString labelFormat(const LabelStep &step, const QString &period, const QString &timeFormat)
{
    if (step.unit == LabelStep::Years)
        return QStringLiteral("yyyy");
    if (step.unit != LabelStep::Seconds || isDayPeriod(period))
        return datePart(timeFormat);
    if (timeFormat.contains(QLatin1Char('d')))
        return timeFormat;
    if (isHourPeriod(period))
        return QStringLiteral("MM/dd ") + clockPart(timeFormat);
    return clockPart(timeFormat);
}

QString zonedText(qint64 time, int tzOffsetSeconds, const QString &format)
{
    return QDateTime::fromSecsSinceEpoch(time + tzOffsetSeconds, Qt::UTC).toString(format);
}

// What the label of a bar at `zoned` writes when the bar before it was at `before`: a label that
// opens a new day on a clock-only axis gives the date, one that opens a new year on a date axis
// gives the year, so that repeated times and dates still tell where they are.
QString boundaryFormat(const LabelStep &step, const QString &period, const QString &timeFormat)
{
    if (step.unit == LabelStep::Years)
        return {};
    const QString format = labelFormat(step, period, timeFormat);
    if (step.unit == LabelStep::Seconds && !isDayPeriod(period))
        return format.contains(QLatin1Char('d')) ? QString() : datePart(timeFormat);
    return format.contains(QLatin1Char('y')) ? QString() : QStringLiteral("yyyy");
}

bool opensBoundary(const LabelStep &step, qint64 zoned, qint64 before)
{
    const LabelStep boundary{step.unit == LabelStep::Seconds ? LabelStep::Days : LabelStep::Years,
                             1};
    return boundary.bucket(zoned) != boundary.bucket(before);
}

} // namespace

WindowRange windowRange(int total, int visibleCount, int barOffset, int margin)
{
    if (total < 1)
        return {};
    const int shown = std::clamp(visibleCount, 1, total);
    if (margin > 0 && barOffset < margin) {
        const int empty = margin - std::max(barOffset, 0);
        const int bars = std::clamp(visibleCount - empty, 1, total);
        return {total - bars, total, empty};
    }
    const qint64 end =
        std::clamp<qint64>(qint64(total) - (qint64(barOffset) - std::max(margin, 0)), shown, total);
    return {int(end) - shown, int(end)};
}

int shiftMargin(int visibleCount)
{
    return std::max(1, int(std::lround(visibleCount * 0.1)));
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

bool drawable(const Candle &bar)
{
    return std::isfinite(bar.open) && std::isfinite(bar.high) && std::isfinite(bar.low) &&
           std::isfinite(bar.close);
}

PriceScale priceScale(const CandleList &bars, WindowRange window, double mainHeight, bool log)
{
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (int i = window.start; i < window.end; ++i) {
        const Candle &bar = bars[i];
        if (!std::isfinite(bar.low) || !std::isfinite(bar.high))
            continue;
        lowest = std::min(lowest, bar.low);
        highest = std::max(highest, bar.high);
    }
    PriceScale scale;
    scale.mainHeight = mainHeight;
    if (!(lowest <= highest))
        return scale; // no bar to scale by: 0 … 1, on which nothing is drawn
    scale.log = log && lowest > 0;
    if (scale.log) {
        lowest = std::log(lowest);
        highest = std::log(highest);
    }
    const double least = scale.log ? 0.0001 / std::exp(highest) : 0.0001;
    const double range = std::max(highest - lowest, least);
    const double pad = 0.1 * range;
    const double low = lowest - pad, span = highest + pad - low;
    if (!std::isfinite(low) || !std::isfinite(span) || !(span > 0))
        return {0, 1, mainHeight, false}; // prices beyond what a double can span
    scale.low = low;
    scale.span = span;
    return scale;
}

double largestVolume(const CandleList &bars, WindowRange window)
{
    double largest = 0;
    for (int i = window.start; i < window.end; ++i)
        if (std::isfinite(bars[i].volume))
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

QString fmtCandleTime(qint64 time, const QString &period, int tzOffsetSeconds,
                      const QString &timeFormat)
{
    return zonedText(time, tzOffsetSeconds,
                     labelFormat({LabelStep::Seconds, 1}, period, timeFormat));
}

QList<TimeLabel> timeLabels(const CandleList &bars, WindowRange window, double slotWidth,
                            double axisWidth, const QString &period, int tzOffsetSeconds,
                            const QString &timeFormat,
                            const std::function<double(const QString &)> &width)
{
    constexpr double gap = 12;
    QList<TimeLabel> labels;
    const int count = window.count();
    if (count < 1)
        return labels;
    const auto &first = bars[window.start].time;
    const auto &last = bars[window.end - 1].time;
    const int start = first && last ? timeLabelInterval(*last - *first) : 86400;
    // A text of every field's widest value stands for every label of one step.
    const qint64 sample =
        QDateTime(QDate(2028, 12, 28), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
    QList<int> chosen;
    LabelStep step{LabelStep::Years, 1};
    std::optional<qint64> earlier; // the zoned time of the last bar before the window with one
    for (int i = window.start - 1; i >= 0 && !earlier; --i)
        if (bars[i].time)
            earlier = *bars[i].time + tzOffsetSeconds;
    for (const LabelStep &candidate : stepsFrom(start, period)) {
        step = candidate;
        const QString boundary = boundaryFormat(step, period, timeFormat);
        double room = width(zonedText(sample, 0, labelFormat(step, period, timeFormat)));
        if (!boundary.isEmpty())
            room = std::max(room, width(zonedText(sample, 0, boundary)));
        chosen.clear();
        bool crowded = false;
        std::optional<qint64> before = earlier;
        for (int k = 0; k < count && !crowded; ++k) {
            const auto &time = bars[window.start + k].time;
            if (!time)
                continue;
            const qint64 zoned = *time + tzOffsetSeconds;
            const qint64 bucket = step.bucket(zoned);
            const bool round = bucket != step.bucket(before.value_or(zoned - 1));
            before = zoned;
            if (!round || k * slotWidth + room > axisWidth)
                continue;
            crowded = !chosen.isEmpty() && (k - chosen.last()) * slotWidth < room + gap;
            chosen.append(k);
        }
        if (!crowded)
            break;
    }
    if (chosen.isEmpty() && last)
        chosen.append(count - 1);
    const QString format = labelFormat(step, period, timeFormat);
    const QString boundary = boundaryFormat(step, period, timeFormat);
    std::optional<qint64> before = earlier;
    qsizetype next = 0;
    for (int k = 0; k < count && next < chosen.size(); ++k) {
        const auto &time = bars[window.start + k].time;
        if (!time)
            continue;
        const qint64 zoned = *time + tzOffsetSeconds;
        if (k == chosen[next]) {
            const bool opens =
                !boundary.isEmpty() && opensBoundary(step, zoned, before.value_or(zoned - 1));
            labels.append({k, zonedText(*time, tzOffsetSeconds, opens ? boundary : format)});
            ++next;
        }
        before = zoned;
    }
    return labels;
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
        if (std::isfinite(value)) {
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
