// What the double's trading state answers a route: an HTTP status and the JSON body, kept apart
// from the wire so that the state needs no server to run. Also the simulated prices it trades at.
#pragma once

#include "base/json.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <functional>
#include <optional>

struct TradeAnswer {
    int status = 200;
    Json body;

    // {"success": true, "data": data} (and "message" when given).
    static TradeAnswer ok(Json data, int status = 200, const QString &message = {});
    // {"success": false, "error": text}.
    static TradeAnswer fail(int status, const QString &text);
};

// One symbol's live price as the trading state sees it.
struct MarketQuote {
    double bid = 0;
    double ask = 0;
    double contractSize = 100000;
    int digits = 5;

    // Filled at the middle, in the symbol's decimals and one more: the service quotes prices,
    // not the binary noise of their average (1.1682700000000001).
    double mid() const
    {
        const double scale = std::pow(10.0, digits + 1);
        return std::round((bid + ask) / 2 * scale) / scale;
    }
    // A price in the symbol's decimals, halves away from zero.
    double rounded(double price) const
    {
        const double scale = std::pow(10.0, digits);
        return std::round(price * scale) / scale;
    }
};

// The price of a symbol (upper case), or none when the double does not know it.
using MarketLookup = std::function<std::optional<MarketQuote>(const QString &symbol)>;

// The trading state's clock: the wall clock in UTC, or ahead of it by what a test set, so that a
// test can let minutes pass between two steps without waiting for them.
namespace TradeClock {
QDateTime now();
void setAhead(qint64 seconds);
} // namespace TradeClock

namespace TradeJson {

// The clock's time as the service writes it: ISO-8601 in UTC, "2026-12-16T07:50:00Z".
QString nowText();

// A number of a body: a JSON number, or a text that parses as one.
std::optional<double> number(const Json &object, const char *key);
// A text of a body; none when absent or not a text.
std::optional<QString> text(const Json &object, const char *key);
// An integer of a body (a JSON integer, or a whole number); none otherwise.
std::optional<qint64> integer(const Json &object, const char *key);
// A record's "status" text; "" when it has none.
QString status(const Json &record);

// The account book a request is for: "real" for "real", "demo" for anything else.
QString accountOf(const QString &accountType);

} // namespace TradeJson
