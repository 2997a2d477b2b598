// The quote list's rows and the rules that decide them: how one poll's product list and price map
// are merged into the rows, which prices moved, the quote batch, and which rows a tab, a search
// and a sort show. Plain values only; the panel (market_watch.h) holds and shows them.
#pragma once

#include "base/json.h"
#include "services/account/terminal_hooks.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

enum class SymbolCategory { forex, crypto, commodities, indices, stocks };

// Decimals shown for a category whose product gives none.
int defaultDigits(SymbolCategory category);

// A category word of the product list (English or Chinese, any letter case); anything else and a
// missing word give forex.
SymbolCategory parseCategory(const std::optional<QString> &text);

// The most decimals a fixed-point text takes.
constexpr int kMaxDigits = 20;

// Fixed-point text; decimals outside 0 to kMaxDigits are brought into that range.
QString fixedText(double value, int digits);

struct SymbolItem {
    QString symbol; // as the product list spells it
    double bid = 0;
    double ask = 0;
    int digits = 5;
    SymbolCategory category = SymbolCategory::forex;
    double change = 0;
    double changePct = 0;
    QString updatedAt; // exactly as the gateway sent it

    QString bidStr() const { return fixedText(bid, digits); }
    QString askStr() const { return fixedText(ask, digits); }
    // "-" while either side has no price: a spread against 0 is no spread.
    QString spreadStr() const;
    QString changeStr() const;
    QString changePctStr() const;

    // The rows shown before the first poll that brings data.
    static QList<SymbolItem> fallback();

    bool operator==(const SymbolItem &) const = default;
};

// Row symbol to +1 (rose) or -1 (fell).
using MoveMap = QMap<QString, int>;

struct QuoteMerge {
    QList<SymbolItem> rows; // the rows after the poll (unchanged when `changed` is false)
    bool changed = false;   // a row was added or a price moved
    bool moved = false;     // a bid or ask moved
    MoveMap bidMoves;       // the moves of this poll
    MoveMap askMoves;
    QStringList skipped; // one description per malformed product or price entry left out
};

// Merges one poll. `products` is the product list (a JSON list; anything else counts as empty),
// `prices` the price map (symbol in upper case to quote map; a failed request is passed as an empty
// map). With products the rows are rebuilt in product order, otherwise the existing rows are
// updated in place. A symbol missing from the price map keeps its row's prices: the previous close
// only seeds a new row. A malformed product or quote is left out and named in `skipped`.
QuoteMerge mergeQuotes(const QList<SymbolItem> &rows, const Json &products, const Json &prices);

// The quote batch of the rows: upper-case symbol to bid and to ask, prices above 0 only.
std::pair<PriceMap, PriceMap> quoteBatch(const QList<SymbolItem> &rows);

// What the tab, the search, the hidden set and the sort leave of the rows.
struct RowFilter {
    int tab = 1; // 0 favourites, 1 all, 2 to 6 the categories in SymbolCategory order
    QString search;
    QSet<QString> hidden;
    QSet<QString> favorites;
    std::optional<QString> sortKey; // "name", "bid", "ask", "change", "change_pct", "time"
    bool sortAsc = true;
};

// -1, 0 or 1; 0 for every pair without a sort key.
int compareSorted(const SymbolItem &a, const SymbolItem &b, const std::optional<QString> &sortKey,
                  bool sortAsc);

// The shown rows, in shown order (the sort is stable).
QList<SymbolItem> shownRows(const QList<SymbolItem> &rows, const RowFilter &filter);
