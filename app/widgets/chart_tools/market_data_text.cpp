/*
 * Turns raw market values into the texts the dialogs show, and a bid or an ask into a ladder of
 * price levels. Members of a JSON map are read through present(), so a missing member, a null and
 * a map that is no object all count as absent and end as an empty optional. Nothing is kept
 * between calls but two constant tables, so the functions may be called in any order.
 */
#include "widgets/chart_tools/market_data_text.h"

#include "services/trade/market_api_service.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace MarketDataText {

QString candleTime(qint64 epochSeconds, int offsetHours)
{
    if (!MarketApiService::candleTimeInRange(epochSeconds))
        return QStringLiteral("-"); // no date to show, and milliseconds of it would overflow
    // The zone shift is added to the instant and the sum is formatted as UTC, so the machine's own
    // time zone plays no part: 0 seconds with offset 2 gives "01-01 02:00".
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(
        epochSeconds * 1000 + qint64(offsetHours) * 3600000, QTimeZone::utc());
    return at.toString(QStringLiteral("MM-dd HH:mm"));
}

QString candleTimeOf(const Json *value, int offsetHours)
{
    if (!value || value->is_null())
        return QStringLiteral("-");
    if (value->is_number_integer()) {
        const auto seconds = MarketApiService::heldCandleTime(*value);
        return seconds ? candleTime(*seconds, offsetHours) : QStringLiteral("-");
    }
    const QString text = JsonText::textOf(*value);
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    // toLongLong() also takes blanks around the number and a leading plus, which the pattern rules
    // out. A run of digits too long for 64 bits fails `ok`. Such texts, and numbers with a
    // fraction, are shown as they came.
    if (value->is_string() && ok && digits.match(text).hasMatch())
        return candleTime(seconds, offsetHours);
    return text;
}

QString fixed(double value, int digits)
{
    return QString::number(value, 'f', digits);
}

QString periodPrice(const QString &period, double value)
{
    static const QStringList shortPeriods{QStringLiteral("M1"), QStringLiteral("M5"),
                                          QStringLiteral("M15"), QStringLiteral("M30")};
    return fixed(value, shortPeriods.contains(period) ? 5 : 2);
}

QString signedChange(double change)
{
    // A negative number brings its own sign: 0.5 gives "+0.50000" and -0.5 gives "-0.50000".
    return (change >= 0 ? QStringLiteral("+") : QString()) + fixed(change, 5);
}

QString points(double distance, int digits)
{
    // A distance of 0.00012 with 5 digits gives "12.0".
    return fixed(distance * std::pow(10.0, digits), 1);
}

const Json *present(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    // The pointer leads into `map`, so it may be used only while that map lives unchanged.
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

std::optional<double> numberOf(const Json &map, const char *key)
{
    const Json *value = present(map, key);
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (!value->is_string())
        return std::nullopt;
    bool ok = false;
    // " 1.5 " gives 1.5, while an empty text or one with other characters in it gives none.
    const double number = JsonText::fromStd(value->get<std::string>()).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace MarketDataText

namespace DepthBook {

Quote quoteOf(const Json &quote)
{
    using MarketDataText::numberOf;
    return Quote{numberOf(quote, "bid"), numberOf(quote, "ask"), numberOf(quote, "spread")};
}

namespace {
QList<Level> levels(double from, double step, double volume, double volumeStep)
{
    QList<Level> made;
    // The first level is the quote itself. The sign of `step` sets the direction: bids go down
    // with volumes 20, 16.8, 13.6, 10.4 and 7.2, asks go up with 18, 15.4, 12.8, 10.2 and 7.6.
    // With eight levels the last volume would fall below zero.
    for (int j = 0; j < kLevels; ++j)
        made.append(Level{from + j * step, volume - volumeStep * j});
    return made;
}
} // namespace

QList<Level> bidLevels(double bid, int digits)
{
    return levels(bid, -std::pow(10.0, -digits), 20, 3.2);
}

QList<Level> askLevels(double ask, int digits)
{
    return levels(ask, std::pow(10.0, -digits), 18, 2.6);
}

QString spreadText(const Quote &quote, int digits)
{
    if (quote.spread)
        return MarketDataText::points(*quote.spread, digits);
    if (quote.bid && quote.ask)
        return MarketDataText::points(*quote.ask - *quote.bid, digits);
    return QStringLiteral("-");
}

} // namespace DepthBook
