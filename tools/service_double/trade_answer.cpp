/*
 * Builds the uniform answer bodies and reads loosely typed request fields for the trading state.
 * The readers return nothing, rather than throw, for a missing key, a wrong type or a body that
 * isn't an object, so callers can treat these cases alike. The clock offset is shared by the whole
 * process, and nowText() follows it.
 */
#include "trade_answer.h"

#include <cmath>

TradeAnswer TradeAnswer::ok(Json data, int status, const QString &message)
{
    Json body{{"success", true}, {"data", std::move(data)}};
    if (!message.isEmpty()) body["message"] = JsonText::toStd(message);
    return {status, std::move(body)};
}

TradeAnswer TradeAnswer::fail(int status, const QString &text)
{
    return {status, Json{{"success", false}, {"error", JsonText::toStd(text)}}};
}

namespace TradeClock {

namespace {
// Stays in force until setAhead() is called again; a new value replaces the old one and doesn't
// add to it.
qint64 aheadSeconds = 0;
}

QDateTime now()
{
    return QDateTime::currentDateTimeUtc().addSecs(aheadSeconds);
}

void setAhead(qint64 seconds)
{
    aheadSeconds = seconds;
}

} // namespace TradeClock

namespace TradeJson {

QString nowText()
{
    return TradeClock::now().toString(Qt::ISODate);
}

std::optional<double> number(const Json &object, const char *key)
{
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double value = JsonText::fromStd(it->get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(value)) return value;
    }
    return std::nullopt;
}

std::optional<QString> text(const Json &object, const char *key)
{
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return JsonText::fromStd(it->get<std::string>());
}

std::optional<qint64> integer(const Json &object, const char *key)
{
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // A whole float counts as an integer: 3.0 gives 3, 3.5 gives nothing. Unlike number(),
        // text is not parsed.
        if (std::isfinite(value) && std::floor(value) == value) return qint64(value);
    }
    return std::nullopt;
}

QString status(const Json &record)
{
    return text(record, "status").value_or(QString());
}

QString accountOf(const QString &accountType)
{
    return accountType == QLatin1String("real") ? QStringLiteral("real") : QStringLiteral("demo");
}

} // namespace TradeJson
