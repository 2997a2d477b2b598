// One chart bar, and the bar series of a chart: bars in ascending time, replaced as a whole on
// every change (a list once handed to a reader is never modified in place).
#pragma once

#include <QList>

#include <optional>

struct Candle {
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;           // the latest price of a forming bar
    double volume = 0;          // 0 for loaded and live bars: the gateway's candles carry none
    std::optional<qint64> time; // start of the bar in epoch seconds (UTC), none when unknown
    bool placeholder = false;   // generated while the first load runs; never painted

    bool operator==(const Candle &other) const = default;
};

using CandleList = QList<Candle>;
