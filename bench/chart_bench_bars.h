// The bars and indicators both chart benches paint: a seeded random walk of M15 bars around 1.1
// with volumes, 500 of them shown, with volume, MA 20, BOLL 20, Ichimoku and a MACD pane.
#pragma once

#include "widgets/chart/indicators/indicator_def.h"
#include "widgets/chart/painter/candle.h"

#include <QList>

#include <algorithm>
#include <random>

namespace chart_bench {

inline constexpr int barCount = 5000;
inline constexpr int shownBars = 500;
inline constexpr qint64 firstBarTime = 1'700'000'000;
inline constexpr qint64 barSeconds = 900;

inline CandleList walk(int count = barCount)
{
    std::mt19937_64 random(20261216);
    std::normal_distribution<double> move(0.0, 0.0005);
    std::uniform_real_distribution<double> reach(0.0, 0.0008);
    std::uniform_int_distribution<int> volume(1, 5000);
    CandleList bars;
    bars.reserve(count);
    double close = 1.1;
    for (int i = 0; i < count; ++i) {
        const double open = close;
        close += move(random);
        bars.append({open, std::max(open, close) + reach(random),
                     std::min(open, close) - reach(random), close, double(volume(random)),
                     firstBarTime + qint64(i) * barSeconds, false});
    }
    return bars;
}

inline QList<IndicatorDef> indicators()
{
    return {IndicatorDef(QStringLiteral("MA"), 20), IndicatorDef(QStringLiteral("BOLL"), 20),
            IndicatorDef(QStringLiteral("Ichimoku"), 9), IndicatorDef(QStringLiteral("MACD"), 12)};
}

} // namespace chart_bench
