// The terminal's records of one account: open positions and pending orders as the order poll
// reads them from the trade API's order maps, and the lenient number reading they share with the
// account summary and the history.
#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

using Translate = std::function<QString(const QString &key)>;

namespace TerminalNumbers {

// What a number field of the service can hold. A number outside its field's range counts as no
// number, as malformed input does: the screen never shows an infinity, a price below zero or a
// balance of three hundred digits.
enum class Field {
    Price,  // above 0 and at most MarketApiService::maxPrice, as the quotes hold it
    Level,  // a stop loss or take profit: 0 for none, else a price
    Lots,   // above 0, at most a million
    Money,  // balance, profit, swap: either sign, below a trillion in size
    Margin, // 0 or above, below a trillion
};

// A number member of a service map: a number as itself, a text that holds a number ("0.10") as
// that number, a missing or null member as 0. Anything else, and a number outside `field`, is no
// number: it is written once per key to the debug output and answers NaN, which every view shows
// as "-".
double read(const Json &map, const char *key, Field field);
// The first of `keys` that is present and not null, read as above; 0 when none is.
double readFirst(const Json &map, std::initializer_list<const char *> keys, Field field);
// Whether `value` is a number `field` can hold.
bool holds(Field field, double value);
// True for two equal numbers and for two NaNs (both shown as "-").
bool same(double a, double b);
// `value` with `decimals` decimals, "-" for NaN and the infinities.
QString fixed(double value, int decimals);
// "+" for zero and above, then two decimals; "-" for NaN and the infinities.
QString signedFixed(double value);
// The shortest text that reads back as the same double ("1.0", "0.5", "1.0845"); "-" for NaN and
// the infinities.
QString plain(double value);
// NaN counts as 0 in a sum.
inline double orZero(double value)
{
    return value == value ? value : 0.0;
}

} // namespace TerminalNumbers

// The text form of the first of `keys` present and not null; "" when none is.
QString firstText(const Json &map, std::initializer_list<const char *> keys);

// One open position of the signed-in account, replaced whole by each poll.
struct Position {
    QString orderNo;
    QString apiOrderId;
    QString time; // the opening time as the service wrote it, zone included
    QString symbol;
    QString type; // "buy" or another side
    double lots = 0;
    double openPrice = 0;
    double currentPrice = 0;
    double sl = 0;
    double tp = 0;
    double swap = 0;
    double profit = 0;

    static Position fromApi(const Json &map);
    bool isBuy() const { return type == QLatin1String("buy"); }
    // What the close, stop-loss/take-profit and trailing dialogs receive (no swap).
    Json toMap() const;
    // Every shown field; two unreadable numbers count as equal.
    bool operator==(const Position &other) const;
};

// The texts of the two time-in-force labels ("tif_day", "tif_week"), taken once for a whole list
// so that the list can be read away from the UI thread.
struct TimeInForceLabels {
    QString day;
    QString week;

    static TimeInForceLabels current(); // in the current language
};

// A pending order row: {"orderNo", "apiOrderId", "time", "symbol", "type" (side_ordertype),
// "lots", "price", "sl", "tp", "stopPrice" (a stop-limit's trigger, else 0), "status", "tif",
// "timeInForce"}. An unreadable number is null. The
// time-in-force label is decided in the account's zone, `offsetHours` east of UTC; "timeInForce"
// is the service's own word for it, else "day" or "week" as the label has it, else "".
Json _pendingFromApi(const Json &map, int offsetHours);
Json _pendingFromApi(const Json &map, int offsetHours, const TimeInForceLabels &labels);

// A time of the service (UTC, also when written without a zone) in the account's zone,
// `offsetHours` east of UTC, written with `format` ("MM-dd HH:mm"); none when it does not parse.
std::optional<QString> shownServiceTime(const QString &text, int offsetHours,
                                        const QString &format);

// The static translation of "tif_day" when the expiry falls on the day of the creation in the
// account's zone, of "tif_week" otherwise; "" when either is missing, empty or unparsable. The
// service's times are UTC, also those written without a zone.
QString timeInForceLabel(const Json &map, int offsetHours);
QString timeInForceLabel(const Json &map, int offsetHours, const TimeInForceLabels &labels);
// The same as the word an order request carries: "day", "week" or "".
QString timeInForceOf(const Json &map, int offsetHours);
