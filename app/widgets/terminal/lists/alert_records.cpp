/*
 * Reads single fields out of alert maps with fallbacks for missing values, and converts prices
 * between number and text. priceText is for display with fixed digits, while editPriceText and
 * parsePriceText serve the editable field. The functions that take a whole list treat anything but
 * an array as empty.
 */
#include "widgets/terminal/lists/alert_records.h"

#include "services/trade/zoln_symbols.h"
#include "widgets/terminal/lists/envelope_text.h"
#include "widgets/terminal/records/terminal_records.h"

#include <QRegularExpression>

#include <cmath>

namespace AlertRecords {

namespace {

using ServiceFields::member;

QString textMember(const Json &map, const char *key, const QString &fallback = {})
{
    return ServiceFields::text(map, key, fallback);
}

} // namespace

QString symbol(const Json &alert)
{
    return textMember(alert, "symbol");
}

double targetPrice(const Json &alert)
{
    return ServiceFields::number(alert, "target_price").value_or(0);
}

QString direction(const Json &alert, const QString &fallback)
{
    return textMember(alert, "direction", fallback);
}

std::optional<qint64> alertId(const Json &alert)
{
    const Json *value = member(alert, "id");
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    bool ok = false;
    const qint64 id = JsonText::textOf(*value).trimmed().toLongLong(&ok);
    // "42" gives 42 and "x1" gives 0, which keeps an unreadable id distinct from a missing one.
    return ok ? id : 0;
}

QString createdAt(const Json &alert)
{
    return textMember(alert, "created_at");
}

std::vector<Json> syncEntries(const Json &alerts)
{
    std::vector<Json> entries;
    if (!alerts.is_array())
        return entries;
    for (const Json &alert : alerts) {
        Json entry = Json::object();
        // Copied raw and not through alertId, which would turn unreadable text into 0.
        if (alert.is_object() && alert.contains("id"))
            entry["id"] = alert.at("id");
        entry["symbol"] = JsonText::toStd(symbol(alert).toUpper());
        entry["target"] = targetPrice(alert);
        entry["direction"] = JsonText::toStd(direction(alert));
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString _formatAlertTime(const QString &text, int offsetHours)
{
    if (text.isEmpty())
        return QStringLiteral("-");
    // 16 is the length of "yyyy-MM-dd HH:mm", so an unparsed text is no longer than a formatted
    // one.
    return shownServiceTime(text, offsetHours, QStringLiteral("yyyy-MM-dd HH:mm"))
        .value_or(text.left(16));
}

QString priceText(const Json &alert)
{
    // Pads with zeros: 1.1 at 5 digits becomes "1.10000".
    return QString::number(targetPrice(alert), 'f', int(ZolnSymbols::digits(symbol(alert))));
}

QString editPriceText(double price)
{
    return TerminalNumbers::plain(price);
}

std::optional<double> parsePriceText(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Digits too many for a double pass the pattern and are turned away here.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

int indexOfId(const Json &alerts, qint64 id)
{
    if (!alerts.is_array())
        return -1;
    for (size_t i = 0; i < alerts.size(); ++i)
        if (alertId(alerts.at(i)) == id)
            return int(i);
    return -1;
}

} // namespace AlertRecords
