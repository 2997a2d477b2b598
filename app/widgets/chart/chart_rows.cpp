/*
 * Turns candles, indicators and a live quote into the figures and texts of the chart's rows. The
 * functions keep no state, and prices all pass through price(), so they share one rounding.
 */
#include "widgets/chart/chart_rows.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ChartRows {

Change change(const CandleList &bars)
{
    Change c;
    c.last = bars.last();
    c.change = bars.last().close - bars.first().close;
    // The oldest close is the base: from 1.10000 to 1.10043 gives 0.00043, or about 0.04 %.
    c.percent = c.change / bars.first().close * 100;
    c.rising = c.change >= 0;
    return c;
}

QString price(double value, int digits)
{
    // The clamp keeps the precision valid: -1 digits prints as 0.
    return QString::number(value, 'f', std::clamp(digits, 0, 12));
}

QString pricesText(const Candle &last, int digits)
{
    return QStringLiteral("O:") + price(last.open, digits) + QStringLiteral("  H:") +
           price(last.high, digits) + QStringLiteral("  L:") + price(last.low, digits) +
           QStringLiteral("  C:") + price(last.close, digits);
}

QString changeText(const Change &change, int digits)
{
    // Only the plus is added, as a negative number brings its own sign; no change counts as
    // rising.
    return (change.rising ? QStringLiteral("+") : QString()) + price(change.change, digits) +
           QStringLiteral(" (") + QString::number(change.percent, 'f', 2) + QStringLiteral("%)");
}

QString indicatorLabel(const QList<IndicatorDef> &indicators)
{
    QStringList labels;
    for (const IndicatorDef &indicator : indicators)
        labels.append(indicator.label());
    return labels.join(QStringLiteral("  "));
}

// Each side falls back by itself. With no quote, a close of 1.10000 and 5 digits, the ask is
// 1.10002.
Quote quote(double bid, double ask, double lastClose, int digits)
{
    Quote q;
    q.bid = bid > 0 ? bid : lastClose;
    q.ask = ask > 0 ? ask : lastClose + 2 * std::pow(10.0, -digits);
    return q;
}

} // namespace ChartRows
