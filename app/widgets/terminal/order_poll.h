// What the order poll decides about one answer: whether it changes what the trade tab shows, which
// orders are new to the journal, and which account map the account poll takes.
#pragma once

#include "widgets/terminal/records/terminal_records.h"

#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// True when the poll's lists differ from the shown ones in any shown field of any row (ids, lots,
// prices, stop loss, take profit, profit, swap, pending rows included).
bool shownRowsChanged(const QList<Position> &shownPositions, const QList<Json> &shownPending,
                      const QList<Position> &positions, const QList<Json> &pending);

// The rows of one order poll, in the answers' order.
struct OrderRows {
    QList<Position> positions;
    QList<Json> pending;
};
// `Position::fromApi` of each order map of the open-orders answer and `_pendingFromApi` of each of
// the pending-orders answer (`TradeApiService::extractOrders`). Read on a worker thread, where the
// answers are also let go: for hundreds of orders this is far longer than a frame.
QCoro::Task<OrderRows> readOrderRows(Json open, Json pending, int offsetHours);

// The order ids the journal has reported; an id is reported at most once while the panel lives.
class SeenOrders {
public:
    // Takes every id of the first successful poll without a journal line.
    void record(const QList<Position> &positions, const QList<Json> &pending);
    // `_detectNewOrders`: records the ids not seen yet and answers their journal lines, positions
    // first, then pending rows, each in list order.
    QStringList detectNew(const QList<Position> &positions, const QList<Json> &pending,
                          const QString &accountNumber, const Translate &t);

    QSet<QString> positionIds; // `_seenPositionIds`
    QSet<QString> pendingIds;  // `_seenPendingIds`
};

// The account map of an accounts answer's "data" for a demo or a real login; none when there is
// none.
std::optional<Json> pickAccount(const Json &data, bool isDemo);

// The figures of the account summary bar.
struct AccountSummary {
    double balance = 0;
    double floating = 0; // the positions' profit, swap left out
    double equity = 0;
    double usedMargin = 0;
    double freeMargin = 0;
    // Percent; none while no margin is in use (less than half a cent, which the bar shows as
    // 0.00) and no position is open, where the level has no meaning; NaN when a figure it needs
    // is unreadable, or no margin is in use while a position is open.
    std::optional<double> marginLevel;

    static AccountSummary of(double balance, double usedMargin, const QList<Position> &positions);
};

// The colour rule of the margin level: below 50 falling, below 100 accent, else the text colour,
// which is also the colour of a level that has no meaning or cannot be read.
enum class LevelTone { Falling, Accent, Text };
LevelTone marginLevelTone(std::optional<double> level);
