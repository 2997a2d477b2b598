// The texts of the chart's info bar and quote row, from the bars in memory and the live quote.
#pragma once

#include "widgets/chart/indicators/indicator_def.h"
#include "widgets/chart/painter/candle.h"

#include <QList>
#include <QString>

namespace ChartRows {

// From the oldest bar in memory to the newest, whatever part of the series is shown.
struct Change {
    Candle last;
    double change = 0;
    double percent = 0;
    bool rising = true; // false when the change is not a number
};
Change change(const CandleList &bars); // bars is never empty

QString pricesText(const Candle &last, int digits);   // O:…  H:…  L:…  C:…
QString changeText(const Change &change, int digits); // +0.00043 (0.04%)
QString indicatorLabel(const QList<IndicatorDef> &indicators);

// Bid and ask fall back to the last close and the last close plus two points.
struct Quote {
    double bid = 0;
    double ask = 0;
    double spread() const { return ask - bid; }
};
Quote quote(double bid, double ask, double lastClose, int digits);

QString price(double value, int digits); // fixed-point, rounded

} // namespace ChartRows
