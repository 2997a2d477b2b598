// The cells of the quote list: the exact text each one shows and how wide its column must be for
// that text. A figure is never rounded, shrunk or cut: the list draws every cell in one font and
// makes a figure column as wide as the widest figure it holds.
#pragma once

#include "widgets/market/market_watch_rows.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace QuoteColumns {

// The pixel size of every text in the list, titles and rows alike.
inline constexpr int kPixelSize = 11;
// Room inside a row's cell: after a figure, and before a symbol and after it.
inline constexpr int kFigureEnd = 4;
inline constexpr int kSymbolStart = 4;
inline constexpr int kSymbolEnd = 2;
// Room inside a title's cell: before it, and in all.
inline constexpr int kTitleStart = 2;
inline constexpr int kTitleRoom = 6;
// The space kept between a figure and the column before it.
inline constexpr int kGap = 6;
// The symbol column gives way down to its widest symbol, or this many pixels when that is wider.
inline constexpr int kSymbolFloor = 96;

// The column's title ("symbol", "bid", "ask", ...) in the current language.
QString title(const QString &key);
// The sort mark after the title of the sort key.
QString sortMark(bool ascending);
// What row `row` shows in column `key`, whole.
QString cellText(const SymbolItem &row, const QString &key);

// What the widths depend on besides the rows.
struct Measure {
    QFont rowFont;   // the font of the rows, at kPixelSize
    QFont titleFont; // the font of the titles
    std::optional<QString> sortKey;
    bool sortAsc = true;
};

// The least width of each of the `shown` columns: for a figure column its widest text (bold, as a
// flashing cell draws it) or its title with the sort mark, for the symbol column its widest
// symbol up to kSymbolFloor.
QList<double> leastWidths(const QStringList &shown, const QList<SymbolItem> &rows,
                          const Measure &measure);

} // namespace QuoteColumns
