// grid_placements.json beside the session store: the layer orders that were sent and whose
// outcome is not recorded yet. A mark is on disk before its request goes out and leaves once the
// answer is stored, so after a crash, or when an answer never came, the next start can look the
// order up on the account instead of ordering the layer a second time.
#pragma once

#include "base/json.h"

#include <QList>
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
    // is not, and waits to be looked up.
    bool awaitingAnswer = false;

    bool isOf(const QString &session, qint64 layer) const
    {
        return sessionId == session && index == layer;
    }
    // The order map (pending, or filled into a position) is the one this placement asked for:
    // symbol, side, a limit order, lots and price.
    bool matches(const Json &order) const;

    Json toJson() const;
    // None for a record that is not a whole mark.
    static std::optional<GridPlacement> fromJson(const Json &map);
};

class GridPlacementJournal {
public:
    // The journal in the folder of the session store at `storePath`.
    static QString pathBeside(const QString &storePath);

    explicit GridPlacementJournal(QString path) : _path(std::move(path)) {}
    QString path() const { return _path; }

    // The marks on disk; a damaged file is kept aside (a debug line says so) and reads as none.
    QList<GridPlacement> load();
    // Replaces the file with `marks`, written whole or not at all; false (and a debug line) on
    // failure.
    bool save(const QList<GridPlacement> &marks);

private:
    QString _path;
};
