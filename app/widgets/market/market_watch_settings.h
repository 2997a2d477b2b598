// The quote list's column and sorting choices, kept between runs in mw_state.json, and the column
// width rules. No widgets here.
#pragma once

#include "base/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct MarketWatchSettings {
    bool showChange = false;
    bool showGrid = false;
    bool showTimeColumn = false;
    bool showSpread = false;
    std::optional<QString> sortKey; // none: product order
    bool sortAsc = true;
    QMap<QString, int> colFlex; // a key without a value counts as 2

    // "name", "bid", "ask", "spread", "change", "change_pct", "time", in display order.
    static const QStringList &columnKeys();
    static bool isSortKey(const QString &key);

    int flexOf(const QString &key) const { return colFlex.value(key, 2); }
    // The columns shown with the current switches, in display order.
    QStringList shownColumns() const;

    // Takes over every member of `stored` that has the right type and range; the rest stays.
    void apply(const Json &stored);
    // All members, in file order, with every column's flex.
    Json toJson() const;

    // APPDATA/ZOLN/mw_state.json, else HOME/ZOLN, else ./ZOLN.
    static QString filePath();
    // The stored choices over the defaults. A file that is not a JSON object is kept aside as
    // mw_state.json.bad, so the next save does not destroy it unseen.
    static MarketWatchSettings load(const QString &path = filePath());
    bool save(const QString &path = filePath()) const;

    bool operator==(const MarketWatchSettings &) const = default;
};

namespace market_watch {

constexpr int kFlexMin = 1;
constexpr int kFlexMax = 12;
constexpr int kDragUnit = 18;   // pixels of a drag per flex unit
constexpr int kStarColumn = 16; // pixels before the first column

// Moves `units` flex units from the right column to the left one, each clamped on its own.
std::pair<int, int> resizeFlexPair(int left, int right, int units);

// A column drag: the pixels not yet turned into units are kept between updates.
struct ColumnDrag {
    int remainder = 0;
    // Adds the distance; answers the whole units it completes (0 for none).
    int update(int dx);
};

// The pixel widths of the shown columns for a content width: they share max(width - 16, 40) in
// proportion to their flexes. With `least` (one width per shown column, the first the symbol's), a
// column narrower than its least width takes that width from the first column, which keeps at
// least its own; the sum may then pass the content width.
QList<double> columnWidths(const MarketWatchSettings &settings, int width,
                           const QList<double> &least = {});

} // namespace market_watch
