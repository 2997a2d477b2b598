// The rows of the trade tab: positions grouped by symbol, then the pending block; and the text and
// colour of each cell, decided apart from any widget.
#pragma once

#include "widgets/terminal/records/terminal_records.h"

#include <QColor>
#include <QSet>
#include <QStringList>

#include <variant>
#include <vector>

// Two or more positions of one symbol (exact case), with the sums over all of them.
struct PositionGroup {
    QString symbol;
    QList<Position> positions;
    double totalLots = 0;
    double totalProfit = 0;
    double totalSwap = 0;
    bool expanded = false; // its members follow it in the list

    bool operator==(const PositionGroup &other) const;
};

// The heading of the pending block ("__pending_header__").
struct PendingHeader {
    bool operator==(const PendingHeader &) const = default;
};

// One row of the trade list: a position, a group header, the pending heading or a pending row.
using TradeItem = std::variant<Position, PositionGroup, PendingHeader, Json>;

// One item per row, as the trade tab lists them.
std::vector<TradeItem> _positionGroups(const QList<Position> &positions, const QList<Json> &pending,
                                       const QSet<QString> &expandedSymbols);

// Identifies a row across polls (the same order or group), whatever its values.
QString tradeItemKey(const TradeItem &item);

// The trade tab's columns: title keys and width weights (each column gets its weight's share).
struct TradeColumn {
    const char *titleKey;
    int weight;
};
const std::vector<TradeColumn> &tradeColumns();

// How a cell is drawn.
enum class Tone { Text, Secondary, Rising, Falling, Accent };
struct Cell {
    QString text;
    Tone tone = Tone::Text;
    bool bold = false;
    bool alignRight = false;
    int span = 1;        // the columns it takes, its own and those after it, which are left empty
    QString narrow = {}; // what it shows when its text does not fit: a figure whole, never cut
};

// What the panel's state adds to an item's own values.
struct TradeRowContext {
    Translate t;
    int tzOffsetHours = 8;
};

// The 13 cells of a position row, a group header or a pending row, under the columns' titles (the
// action column holds `rowActions`, and for a pending row its status and time in force, right of
// them); for the pending heading its one cell. Prices read in the symbol's decimals, a stop loss
// or take profit that is not set as "-".
std::vector<Cell> tradeRowCells(const TradeItem &item, const TradeRowContext &context);

// The label of a pending order's type ("buy_limit", "sell_stop", "buy_stop_limit", ...) in the
// current language; a type nobody knows as it came.
QString orderTypeLabel(const QString &type, const Translate &t);

// The text actions of a row, left to right: {action id, label key, tone}. Ids: "modify",
// "trailing", "close" (position), "close_symbol" (group), "modify_pending", "delete_pending".
struct RowAction {
    QString id;
    QString labelKey;
    Tone tone;
};
std::vector<RowAction> rowActions(const TradeItem &item);
