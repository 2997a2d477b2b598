// Texts of the market-data dialogs: candle times in the display zone, prices with fixed
// decimals, the change of a series, spreads in points, and the depth levels built from a quote.
// Plain functions, no widgets.
#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace MarketDataText {

// A bar start (epoch seconds) in a zone `offsetHours` east of UTC, as "MM-dd HH:mm".
QString candleTime(qint64 epochSeconds, int offsetHours);
// A candle's time as it came: none gives "-", a whole number or a text of digits is epoch
// seconds, anything else is shown as its own text.
QString candleTimeOf(const Json *value, int offsetHours);

// The value with `digits` fixed decimals.
QString fixed(double value, int digits);
// Short-period prices: 5 decimals for M1, M5, M15 and M30, else 2, whatever the symbol.
QString periodPrice(const QString &period, double value);
// A change with 5 decimals, "+" in front when it is 0 or more.
QString signedChange(double change);
// A price distance in points of a symbol with `digits`, with 1 decimal.
QString points(double distance, int digits);

// A member of a map that is there and not null.
const Json *present(const Json &map, const char *key);
// A member read as a number (also from a text holding one); none when missing or not a number.
std::optional<double> numberOf(const Json &map, const char *key);

} // namespace MarketDataText

// The depth view's levels: one point apart from the quote, with fixed volumes.
namespace DepthBook {

struct Level {
    double price = 0;
    double volume = 0;
};

struct Quote {
    std::optional<double> bid, ask, spread;
};

constexpr int kLevels = 5;

Quote quoteOf(const Json &quote);
QList<Level> bidLevels(double bid, int digits);
QList<Level> askLevels(double ask, int digits);
// The quote's own spread in points, else ask − bid in points, else "-".
QString spreadText(const Quote &quote, int digits);

} // namespace DepthBook
