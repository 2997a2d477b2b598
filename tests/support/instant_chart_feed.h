// A chart feed that answers at once, for tests of the chart's state and pictures that need bars
// but no gateway: 50 M15 bars around 1.1 for every symbol, and no quote.
#pragma once

#include "widgets/chart/chart_feed.h"

#include <QDateTime>

#include <chrono>

namespace instant_chart_feed {

inline QCoro::Task<KlinePage> bars()
{
    KlinePage page;
    const qint64 newest = QDateTime::currentSecsSinceEpoch() / 900 * 900;
    for (int i = 0; i < 50; ++i) {
        const double close = 1.1 + 0.001 * (i % 5);
        page.candles.push_back(Json{{"time", newest - (49 - i) * 900},
                                    {"open", close - 0.0005},
                                    {"high", close + 0.0008},
                                    {"low", close - 0.0009},
                                    {"close", close}});
    }
    co_return page;
}

inline QCoro::Task<std::optional<Json>> noQuote()
{
    co_return std::nullopt;
}

} // namespace instant_chart_feed

inline ChartFeed instantFeed()
{
    ChartFeed feed;
    feed.klinePage = [](QString, std::optional<qint64>, QString, int) {
        return instant_chart_feed::bars();
    };
    feed.quote = [](QString) { return instant_chart_feed::noQuote(); };
    return feed;
}

inline ChartTimings slowPoll()
{
    ChartTimings timings;
    timings.quotePoll = std::chrono::hours(1);
    return timings;
}
