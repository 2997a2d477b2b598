/*
 * Converts the service's order JSON into the terminal's own records, and numbers and times into
 * text. A number goes from read or readFirst through numberOf to holds: absent or null becomes 0,
 * unreadable or out of range becomes NaN. From there on NaN means "not known": the text functions
 * show it as "-" and numberJson stores it as null. Position::fromApi and _pendingFromApi are built
 * on these readers. Times are parsed as UTC and shifted by the account's offset only for display
 * or to compare days.
 */
#include "widgets/terminal/records/terminal_records.h"

#include "base/diagnostics.h"
#include "services/account/timezone_utils.h"
#include "services/desktop/language_service.h"
#include "services/trade/market_api_service.h"

#include <QDateTime>
#include <QLocale>
#include <QMutex>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

void reportOnce(const char *key)
{
    // Order lists are read on worker threads.
    static QMutex mutex;
    static QSet<QString> reported;
    const QString name = QString::fromLatin1(key);
    {
        // The lock covers the set alone and is released before the line is written. A key is
        // reported once per run, whichever order it came from.
        const QMutexLocker lock(&mutex);
        if (reported.contains(name))
            return;
        reported.insert(name);
    }
    // The value itself is left out: it came from the service and may be anything.
    Diagnostics::debugLine(QStringLiteral("Terminal"),
                           QStringLiteral("no number in \"%1\"; shown as -").arg(name));
}

// Takes JSON numbers and numeric text alike, so 0.1 and " 0.10 " give the same value. Other kinds,
// such as a boolean, keep the initial NaN, which holds rejects, and so end up reported.
double numberOf(const Json &value, const char *key, TerminalNumbers::Field field)
{
    if (value.is_null())
        return 0;
    double number = notANumber;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        number = JsonText::fromStd(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            number = notANumber;
    }
    if (TerminalNumbers::holds(field, number))
        return number;
    reportOnce(key);
    return notANumber;
}

QString textOr(const Json &map, const char *key, const QString &fallback)
{
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? fallback : JsonText::textOf(*it);
}

// NaN is the one value that differs from itself, so it alone becomes null.
Json numberJson(double value)
{
    return value == value ? Json(value) : Json();
}

} // namespace

namespace TerminalNumbers {

// An absent key gives 0 without passing holds. Lots are therefore 0 when absent, but NaN when the
// service sends 0.
double read(const Json &map, const char *key, Field field)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : numberOf(*it, key, field);
}

// The first key that is present and not null decides. If its value is unreadable the answer is
// NaN, and later keys aren't tried.
double readFirst(const Json &map, std::initializer_list<const char *> keys, Field field)
{
    for (const char *key : keys) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null())
            return numberOf(*it, key, field);
    }
    return 0;
}

bool holds(Field field, double value)
{
    constexpr double lotsBound = 1e6, moneyBound = 1e12;
    // Rejects NaN and infinities before the ranges are looked at, so the cases below deal with
    // finite values only.
    if (!std::isfinite(value))
        return false;
    switch (field) {
    case Field::Price:
        return MarketApiService::isPrice(value);
    case Field::Level: // 0: none set
        return value == 0 || MarketApiService::isPrice(value);
    case Field::Lots:
        return value > 0 && value <= lotsBound;
    case Field::Money:
        return std::abs(value) < moneyBound;
    case Field::Margin:
        break;
    }
    return value >= 0 && value < moneyBound;
}

// Counts two NaN as equal. With plain ==, a record holding an unreadable number would differ from
// its own copy and look changed at every comparison.
bool same(double a, double b)
{
    return a == b || (a != a && b != b);
}

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("-");
    return QString::number(value, 'f', decimals);
}

// The minus comes from the number itself, so only the plus is added: 5 gives "+5.00", -13.8 gives
// "-13.80", 0 gives "+0.00".
QString signedFixed(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("-");
    return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', 2);
}

QString plain(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // The shortest text that reads back as the same value. A whole number gets ".0", so 2 shows as
    // "2.0", while a text with an exponent is left alone.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace TerminalNumbers

// An empty text counts as found and ends the search; only absent and null keys are passed over.
QString firstText(const Json &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = map.find(key);
        if (it != map.end() && !it->is_null())
            return JsonText::textOf(*it);
    }
    return {};
}

using TerminalNumbers::Field;
using TerminalNumbers::read;

Position Position::fromApi(const Json &map)
{
    Position p;
    // The two lookups prefer different keys: with order_number "A1" and id "7", orderNo is "A1"
    // and apiOrderId is "7".
    p.orderNo = firstText(map, {"order_number", "order_id", "id"});
    p.apiOrderId = firstText(map, {"id", "order_id"});
    p.time = firstText(map, {"created_at", "open_time"});
    p.symbol = textOr(map, "symbol", QString());
    p.type = textOr(map, "side", QStringLiteral("buy"));
    p.lots = read(map, "lots", Field::Lots);
    p.openPrice = read(map, "open_price", Field::Price);
    // The open price stands in until one of the keys below holds a price above 0. NaN fails that
    // test as well, so an unreadable price moves on to the next key.
    p.currentPrice = p.openPrice;
    // 0 in these keys means the service has no such price: not worth a line of its own.
    for (const char *key : {"price", "current_price", "close_price"}) {
        const double price = read(map, key, Field::Level);
        if (price > 0) {
            p.currentPrice = price;
            break;
        }
    }
    p.sl = read(map, "stop_loss", Field::Level);
    p.tp = read(map, "take_profit", Field::Level);
    p.swap = read(map, "swap_total", Field::Money);
    p.profit = read(map, "profit", Field::Money);
    return p;
}

Json Position::toMap() const
{
    return Json{{"orderNo", JsonText::toStd(orderNo)},
                {"apiOrderId", JsonText::toStd(apiOrderId)},
                {"time", JsonText::toStd(time)},
                {"symbol", JsonText::toStd(symbol)},
                {"type", JsonText::toStd(type)},
                {"lots", numberJson(lots)},
                {"openPrice", numberJson(openPrice)},
                {"currentPrice", numberJson(currentPrice)},
                {"sl", numberJson(sl)},
                {"tp", numberJson(tp)},
                {"profit", numberJson(profit)}};
}

// Compares every field that fromApi fills. One left out here would let a changed position pass for
// an unchanged one.
bool Position::operator==(const Position &o) const
{
    using TerminalNumbers::same;
    return orderNo == o.orderNo && apiOrderId == o.apiOrderId && time == o.time &&
           symbol == o.symbol && type == o.type && same(lots, o.lots) &&
           same(openPrice, o.openPrice) && same(currentPrice, o.currentPrice) && same(sl, o.sl) &&
           same(tp, o.tp) && same(swap, o.swap) && same(profit, o.profit);
}

std::optional<QString> shownServiceTime(const QString &text, int offsetHours, const QString &format)
{
    const auto time = TimezoneUtils::parseUtc(text);
    if (!time)
        return std::nullopt;
    // Widened to qint64 before the multiplication, as addSecs takes. With an offset of 3, 22:30
    // becomes 01:30 of the next day.
    return time->addSecs(qint64(offsetHours) * 3600).toString(format);
}

TimeInForceLabels TimeInForceLabels::current()
{
    return {LanguageService::tt(QStringLiteral("tif_day")),
            LanguageService::tt(QStringLiteral("tif_week"))};
}

QString timeInForceLabel(const Json &map, int offsetHours)
{
    return timeInForceLabel(map, offsetHours, TimeInForceLabels::current());
}

QString timeInForceLabel(const Json &map, int offsetHours, const TimeInForceLabels &labels)
{
    // An empty word means the times couldn't be read and gives an empty label; what is not "day"
    // is labelled as week.
    const QString word = timeInForceOf(map, offsetHours);
    return word.isEmpty() ? QString() : word == QLatin1String("day") ? labels.day : labels.week;
}

QString timeInForceOf(const Json &map, int offsetHours)
{
    const auto end = TimezoneUtils::parseUtc(textOr(map, "expiry_time", QString()));
    const auto start = TimezoneUtils::parseUtc(textOr(map, "created_at", QString()));
    if (!end || !start)
        return {};
    const qint64 offset = qint64(offsetHours) * 3600;
    // The days are compared in the account's zone. An order created at 20:30 UTC that expires at
    // 21:30 UTC is "day" at offset 0, but "week" at offset 3, where the times are 23:30 and 00:30.
    const bool sameDay = end->addSecs(offset).date() == start->addSecs(offset).date();
    return sameDay ? QStringLiteral("day") : QStringLiteral("week");
}

Json _pendingFromApi(const Json &map, int offsetHours)
{
    return _pendingFromApi(map, offsetHours, TimeInForceLabels::current());
}

Json _pendingFromApi(const Json &map, int offsetHours, const TimeInForceLabels &labels)
{
    // Side and order type join into one word, such as "sell_stop"; with both absent it is
    // "buy_limit".
    const QString type = textOr(map, "side", QStringLiteral("buy")) + QLatin1Char('_') +
                         textOr(map, "order_type", QStringLiteral("limit"));
    // "tif" holds the translated label, while "timeInForce" holds the service's own word or, when
    // that is absent or null, the one worked out from the times. A stop loss, take profit or stop
    // price of 0 stays 0, but a price sent as 0 has to pass isPrice.
    return Json{{"orderNo", JsonText::toStd(firstText(map, {"order_number", "order_id", "id"}))},
                {"apiOrderId", JsonText::toStd(firstText(map, {"id", "order_id"}))},
                {"time", JsonText::toStd(textOr(map, "created_at", QString()))},
                {"symbol", JsonText::toStd(textOr(map, "symbol", QString()))},
                {"type", JsonText::toStd(type)},
                {"lots", numberJson(read(map, "lots", Field::Lots))},
                {"price", numberJson(read(map, "price", Field::Price))},
                {"sl", numberJson(read(map, "stop_loss", Field::Level))},
                {"tp", numberJson(read(map, "take_profit", Field::Level))},
                {"stopPrice", numberJson(read(map, "stop_price", Field::Level))},
                {"status", "pending"},
                {"tif", JsonText::toStd(timeInForceLabel(map, offsetHours, labels))},
                {"timeInForce",
                 JsonText::toStd(textOr(map, "time_in_force", timeInForceOf(map, offsetHours)))}};
}
