// grid_placements.json beside the session store: the layer orders that were sent and whose
// outcome is not recorded yet. A mark is on disk before its request goes out and leaves once the
// answer is stored, so after a crash, or when an answer never came, the next start can look the
// order up on the account instead of ordering the layer a second time. A new grid's first orders
// are marked planned before any goes out, so that a run killed among them still orders the rest.
#pragma once

#include "base/json.h"
#include "services/trade/service_outcome.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One limit order of a layer on its way: where it belongs and what was asked for.
struct GridPlacement {
    QString sessionId;
    QString owner; // the trading account the order went to
    qint64 index = 0;
    QString symbol;
    QString side;
    double lots = 0;
    double price = 0;
    // The order the layer followed before this one: a layer holding another has its answer.
    std::optional<QString> replaces;
    // Sent in this run and not answered yet; a mark read from disk, or one whose answer was lost,
    // is not, and waits to be looked up. A planned mark: to be sent by this run's first placement.
    bool awaitingAnswer = false;
    // Not sent yet: a layer of a new grid's first placement that has not gone out.
    bool planned = false;
    // The engine's step at which the answer was found lost: only a read of the orders begun after
    // it may settle the mark. Never stored: a mark read from disk is older than every read.
    quint64 lostAt = 0;
    // Orders of these values that the account listed before it went out: another login's, or
    // older ones, never this placement's. Empty in a journal written before they were kept.
    QSet<QString> listedBefore = {};

    bool isOf(const QString &session, qint64 layer) const
    {
        return sessionId == session && index == layer;
    }
    // The order map (pending, or filled into a position) is the one this placement asked for:
    // symbol, side, a limit order, lots and price, and not one listed before it went out.
    bool matches(const Json &order) const;

    Json toJson() const;
    // None for a record that is not a whole mark.
    static std::optional<GridPlacement> fromJson(const Json &map);
};

// What the service did with a layer's order (TradeApiService::outcomeOf of its answer): the
// order it holds when done, else why not.
struct GridPlacementAnswer {
    ServiceOutcome outcome = ServiceOutcome::unknown;
    std::optional<QString> orderId;
    std::optional<QString> orderNumber;
    QString error;
};

class GridPlacementJournal {
public:
    // The journal in the folder of the session store at `storePath`.
    static QString pathBeside(const QString &storePath);

    explicit GridPlacementJournal(QString path) : _path(std::move(path)) {}
    QString path() const { return _path; }

    // The marks on disk that can be read; a file of which any part could not be read is kept
    // aside whole and the user is told (base/record_list).
    QList<GridPlacement> load();
    // Replaces the file with `marks`, written whole or not at all; false (and a debug line) on
    // failure.
    bool save(const QList<GridPlacement> &marks);

private:
    QString _path;
};
