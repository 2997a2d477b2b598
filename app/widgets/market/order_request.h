// The rules of the new-order dialog, apart from its widgets: the price rule, the slippage check,
// the lots, the create-order request body, and the texts of the margin preview and the outcome.
#pragma once

#include "base/json.h"

#include <QString>

#include <cmath>
#include <optional>

enum class OrderExecType { market, limit, stop, stopLimit };
enum class OrderTif { day, week };

QString orderTypeText(OrderExecType type); // "market", "limit", "stop", "stop_limit"
QString tifText(OrderTif tif);             // "day", "week"

namespace OrderRules {

// A price as typed: none for an empty (or blank) text, NaN for anything but plain digits with an
// optional point and fraction ("1.5", "007"; not "1.", ".5", "+1", "1e3", "1,5").
std::optional<double> parsePrice(const QString &text);
inline bool isInvalid(const std::optional<double> &price)
{
    return price && std::isnan(*price);
}

// The lots as typed, read by the ordinary number reader; 0 when the text does not read.
double lotsOf(const QString &text);

// The distance of a limit price from the mid, in points of the symbol's decimals (rounded to a
// millionth of a point, so 1.08505 against 1.08500 is exactly 5).
double slippagePoints(double price, double mid, int digits);
// More than 5 points away.
bool slippageNeedsConfirm(double price, double mid, int digits);
// The limit price that the slippage check reads: any form the number reader accepts ("1e3").
std::optional<double> slippagePriceOf(const QString &text);

// The mid of a gateway quote: the mean of bid and ask when both are above 0, else its "price"
// when above 0, else none.
std::optional<double> midOf(const Json &quote);

// What the dialog holds when the user confirms.
struct OrderForm {
    QString symbol;
    QString side = QStringLiteral("buy"); // anything but "sell" is a buy
    OrderExecType type = OrderExecType::market;
    OrderTif tif = OrderTif::day;
    QString lotsText, priceText, stopLossText, takeProfitText;
};

struct OrderBody {
    Json body;        // the create-order request body when errorKey is empty
    QString errorKey; // "enter_valid_lots" or "invalid_price"
};

// The request body, in wire order. `mid` is the price of a market order.
OrderBody buildOrderBody(const OrderForm &form, qint64 userId, bool isDemo, double mid);

QString sideOf(const QString &side); // "sell" for any case of it, else "buy"

// A prefilled number: the shortest text that reads back as the same double, "2.0" for a whole 2.
QString numberText(double value);

// The margin preview's text for an answer: "--" when it failed or names no margin, "0 (<hedge>)"
// for a margin of 0, else "$" and the value's text.
QString marginText(const Json &answer, const QString &hedgeText);

// The order number of a successful answer: data.order_number, else order_id, else id; "".
QString orderNumberOf(const Json &answer);

// Two texts that stand together ("confirm" and "buy"): a blank between them when both sides are
// written with spaces between words (Latin letters), none between Chinese or Japanese words.
QString joinWords(const QString &first, const QString &second);

// An answer that tells of an expired login.
bool isExpiredLogin(const Json &answer);

// The failure reason of an answer: "error", else "message", else empty.
QString failureOf(const Json &answer);

} // namespace OrderRules
