// The quote list's poll: every 5 s the product list and the price map are fetched, merged into the
// rows, the moved prices flash for 1200 ms, and each poll that changed something hands a quote
// batch to the quote hub, which serves the order engines from it while this runs. The market watch
// shows what this holds.
#pragma once

#include "widgets/market/market_watch_rows.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QuotePoller : public QObject {
    Q_OBJECT
public:
    // The two requests of a poll. The product list answers a list (empty on failure); the price
    // map answers none when its request failed, so an outage is told apart from an empty map.
    struct Requests {
        std::function<QCoro::Task<Json>()> products;
        std::function<QCoro::Task<std::optional<Json>>()> prices;
    };

    explicit QuotePoller(Requests requests, QObject *parent = nullptr);

    // The first poll at once, then one every 5 s, until stop() or the poller's end.
    void start();
    void stop();
    bool isRunning() const { return _pollTimer.isActive(); }

    // One poll. While an earlier one still waits for its answers this one is skipped, so an old
    // answer never lands after a newer one.
    QCoro::Task<> poll();
    bool isPolling() const { return _polling; }

    // State
    const QList<SymbolItem> &rows() const { return _rows; }
    const MoveMap &bidFlash() const { return _bidFlash; }
    const MoveMap &askFlash() const { return _askFlash; }
    // The last move of a side: +1 or -1; a row without one counts as falling bid, rising ask.
    int bidDirection(const QString &symbol) const { return _bidDirection.value(symbol, -1); }
    int askDirection(const QString &symbol) const { return _askDirection.value(symbol, 1); }

    // Shorter periods for tests; the defaults are 5 s and 1200 ms.
    void setIntervalsForTests(int pollMs, int flashMs);

signals:
    // The rows or the flashes changed: the view rebuilds.
    void changed();
    // A poll has ended (completed or failed), after the shared status values were written.
    void pollFinished(bool failed);

private:
    void _apply(const QuoteMerge &merge);
    void _publish() const;
    void _logSkipped(const QStringList &skipped);

    Requests _requests;
    QList<SymbolItem> _rows = SymbolItem::fallback();
    MoveMap _bidFlash, _askFlash;
    MoveMap _bidDirection, _askDirection;
    QSet<QString> _loggedSkips;
    bool _polling = false;
    QTimer _pollTimer;
    QTimer _flashTimer;
};
