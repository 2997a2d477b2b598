// A chart area shown at 1000×600 on a feed the test shapes (bars, their closes, failing or empty
// pages, a delay, the quote) and on a clock the test sets, for the tests of the chart view.
#pragma once

#include "chart_rows.h"
#include "widgets/chart/chart_area.h"

#include <QApplication>
#include <QWheelEvent>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <optional>

namespace chart_view {

inline constexpr qint64 nowMs = 1'800'000'000'000;

// `count` M15 bars ending at the bucket of now; the newest closes at `lastClose`, the oldest at
// `firstClose`.
inline Json rows(int count, double firstClose = 1.08, double lastClose = 1.08555)
{
    return m15Rows(nowMs, count, [&](int i) {
        return count == 1 ? lastClose : firstClose + (lastClose - firstClose) * i / (count - 1);
    });
}

struct Feed {
    int bars = 300;
    double firstClose = 1.08;
    double lastClose = 1.08555;
    bool pagesFail = false;
    bool empty = false;
    int delayMs = 0;           // before each page is answered
    std::optional<Json> quote; // none: the poll fails

    // By value: a chart may still be waiting for its page when the test that made it has ended.
    static QCoro::Task<KlinePage> page(Feed feed)
    {
        if (feed.delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(feed.delayMs));
        KlinePage page;
        if (feed.empty) {
            page.emptySeries = true;
        } else if (!feed.pagesFail) {
            page.candles = rows(feed.bars, feed.firstClose, feed.lastClose);
            page.hasMore = false;
        }
        co_return page;
    }
    // A copy: QCoro moves from a named value it returns, which would empty the feed's quote.
    static QCoro::Task<std::optional<Json>> price(Feed *feed)
    {
        co_return std::optional<Json>(feed->quote);
    }
    ChartFeed chartFeed()
    {
        ChartFeed f;
        f.klinePage = [this](QString, std::optional<qint64>, QString, int) { return page(*this); };
        f.quote = [this](QString) { return price(this); };
        return f;
    }
};

// The chart area on `feed`, shown, its clock reading `*now` (set back to nowMs here).
inline std::unique_ptr<ChartArea> shownChart(Feed &feed, ChartAreaKey &key,
                                             LanguageService &language, qint64 *now,
                                             std::chrono::milliseconds quotePoll)
{
    ChartTimings timings;
    timings.quotePoll = quotePoll;
    *now = nowMs;
    timings.nowMs = [now] { return *now; };
    timings.refetchDelay = std::chrono::hours(1);
    auto area = std::make_unique<ChartArea>(key, language, nullptr, feed.chartFeed(),
                                            ChartAutoStore{}, std::move(timings));
    area->resize(1000, 600);
    area->show();
    return area;
}

// A wheel turn of `angle` over the centre of `widget`.
inline QWheelEvent wheelEvent(QWidget *widget, QPoint angle, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    return QWheelEvent(at, widget->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                       Qt::NoScrollPhase, false);
}

} // namespace chart_view
