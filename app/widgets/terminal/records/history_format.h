// The history's text: order times in the account's time zone and the CSV export of closed orders.
#pragma once

#include "widgets/terminal/records/trade_list.h"

#include <QByteArray>
#include <QDate>

// `_formatHistoryTimeTz`: "MM-DD HH:mm" of the time in UTC plus `offsetHours` (the service's
// times are UTC, also those written without a zone); "-" for null or empty; an unparsable text
// as itself when shorter than 17 characters, else its first 16.
QString _formatHistoryTimeTz(const Json &value, int offsetHours);

namespace HistoryCsv {

// One escaped field: null as "", a text that a spreadsheet would run as a formula with a leading
// "'", then enclosed in double quotes (inner ones doubled) when it holds a comma, a double quote
// or a line feed.
QString escape(const Json &value);
// The whole file: byte-order mark, the translated header line, one line per closed order with its
// times as yyyy-MM-dd HH:mm, the order number as the history shows it and the order's status last;
// a price or profit the order lacks (a cancelled order never traded) as "-". Every line ends with a
// single line feed.
QByteArray build(const QList<Json> &history, int offsetHours, const Translate &t);
// "ZOLN_history_YYYY-MM-DD.csv".
QString suggestedName(QDate today);

} // namespace HistoryCsv

// The history tab's columns: title keys and fixed widths (0: the rest).
struct HistoryColumn {
    const char *titleKey;
    int width;
};
const std::vector<HistoryColumn> &historyColumns();

// Whether the closed order's status is "cancelled" (also spelt "canceled").
bool isCancelledOrder(const Json &row);

// The eleven cells of one closed order: a missing price as "-", a side that is neither buy nor
// sell as "-", and in place of the profit of a cancelled order the word "cancelled".
std::vector<Cell> historyRowCells(const Json &row, const QString &accountNumber, int offsetHours,
                                  const Translate &t);

// The history centre's two lines of one closed order, read from its history cells: symbol, side
// and lots; then the close price, the profit (or "cancelled") and the close time, else the time of
// its last change, in the account's zone.
struct HistoryCentreLines {
    QString first;
    QString second;
};
HistoryCentreLines historyCentreLines(const Json &row, int offsetHours, const Translate &t);
