/*
 * Turns JSON members and typed text into the numbers, texts and request body that the order
 * actions use, without touching a widget. Private readers for text and numbers serve the map
 * functions, and a third reads what the user typed. A pending-order edit goes from the row to a
 * PendingEdit, on to the field texts, back to values, and then into the request body. Input that
 * does not read ends as a fallback, zero, NaN, an empty result or an error key, depending on the
 * function.
 */
#include "widgets/terminal/position_actions.h"

#include "services/trade/lots_text.h"
#include "services/trade/zoln_symbols.h"
#include "widgets/market/order_request.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// A member as text; none when it is missing or null.
std::optional<QString> textAt(const Json &map, const char *key)
{
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return JsonText::textOf(*it);
}

// A number member as it stands, a text member read as a decimal number; none otherwise.
std::optional<double> numberAt(const Json &map, const char *key)
{
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    if (it->is_number())
        return it->get<double>();
    if (!it->is_string())
        return std::nullopt;
    bool ok = false;
    const double value = JsonText::fromStd(it->get<std::string>()).trimmed().toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// A typed number read as a decimal number; NaN when it does not read.
double decimalOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : std::nan("");
}

} // namespace

namespace ActionAnswers {

QString reasonOf(const Json &envelope, const Translate &t)
{
    // An empty "error" does not end the search: "message" gets its turn, then the fixed text.
    for (const char *key : {"error", "message"})
        if (const auto text = textAt(envelope, key); text && !text->isEmpty())
            return *text;
    return t(QStringLiteral("unknown_status"));
}

QString errorTextOf(const Json &envelope)
{
    return textAt(envelope, "error").value_or(QString());
}

} // namespace ActionAnswers

namespace PositionMap {

QString get(const Json &map, const char *key, const QString &fallback)
{
    return textAt(map, key).value_or(fallback);
}

// Number texts are formatted like numbers: with 5 digits, both 1.085 and "1.085" give "1.08500". A
// value that is missing, unreadable or not finite goes to `get`, so its original text may still be
// shown.
QString priceText(const Json &map, const char *key, const QString &fallback)
{
    const auto price = numberAt(map, key);
    if (!price || !std::isfinite(*price))
        return get(map, key, fallback);
    return QString::number(*price, 'f', int(ZolnSymbols::digits(get(map, "symbol").toUpper())));
}

// The 0 for unreadable lots makes decideClose refuse a normal size as exceeding the position.
double maxLots(const Json &map)
{
    const auto lots = numberAt(map, "lots");
    return lots && std::isfinite(*lots) ? *lots : 0.0;
}

QString lotsText(const Json &map, const QString &fallback)
{
    const auto lots = map.is_object() ? map.find("lots") : map.end();
    if (lots != map.end() && lots->is_number())
        return Lots::text(lots->get<double>());
    return get(map, "lots", fallback);
}

bool isBuy(const Json &map)
{
    return get(map, "type").toLower() == QLatin1String("buy");
}

QString profitText(const Json &map)
{
    const auto it = map.is_object() ? map.find("profit") : map.end();
    if (it != map.end() && it->is_number())
        return TerminalNumbers::signedFixed(it->get<double>());
    return get(map, "profit", QStringLiteral("0.00"));
}

// Works on the displayed text, so a placeholder such as "-" does not read and counts as rising.
bool profitRises(const QString &profitText)
{
    QString text = profitText;
    text.remove(QLatin1Char('+'));
    const double value = decimalOf(text);
    return std::isnan(value) || value >= 0;
}

QString levelText(const Json &map, const char *key)
{
    const auto value = numberAt(map, key);
    // Written as a negated "greater than" so that NaN, which fails every comparison, is turned
    // away together with zero and negative levels.
    if (!value || !(*value > 0) || !std::isfinite(*value))
        return QString();
    return TerminalNumbers::plain(*value);
}

} // namespace PositionMap

CloseDecision decideClose(const QString &lotsText, double maxLots)
{
    const double lots = decimalOf(lotsText);
    if (!std::isfinite(lots) || lots <= 0)
        return {CloseDecision::Invalid, 0};
    if (lots > maxLots + 0.0001)
        return {CloseDecision::Exceeds, lots};
    if (std::abs(lots - maxLots) >= 0.0001)
        return {CloseDecision::Partial, lots};
    // Answers the position's own lots rather than the typed ones, so 0.30005 typed against 0.3
    // closes 0.3.
    return {CloseDecision::Full, maxLots};
}

LevelInput readLevels(const QString &stopLossText, const QString &takeProfitText)
{
    LevelInput input;
    // Only both fields being blank is an error here; a single blank one leaves its level out.
    if (stopLossText.trimmed().isEmpty() && takeProfitText.trimmed().isEmpty()) {
        input.errorKey = QStringLiteral("enter_sl_or_tp");
        return input;
    }
    input.stopLoss = OrderRules::parsePrice(stopLossText);
    input.takeProfit = OrderRules::parsePrice(takeProfitText);
    // One bad price drops both levels, so a caller never gets half of the input along with an
    // error.
    if (OrderRules::isInvalid(input.stopLoss) || OrderRules::isInvalid(input.takeProfit))
        return {std::nullopt, std::nullopt, QStringLiteral("invalid_price")};
    return input;
}

int trailingPoints(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    // `ok` turns true only through toInt, so text that fails the pattern and numbers too large for
    // an int both end at 50: "20.5" and "3000000000" do, while "0" stays 0.
    const int points = whole.match(trimmed).hasMatch() ? trimmed.toInt(&ok) : 0;
    return ok ? points : 50;
}

// One point is one unit of the last decimal. With 3 digits, 20 points are 0.020, so a "sell" at
// 150.000 gets a stop at 150.020. The type must be lower-case to match "buy".
double trailingStopLoss(const QString &type, double currentPrice, int points, int digits)
{
    const double point = std::pow(10.0, -digits);
    const double distance = double(points) * point;
    const double stop =
        type == QLatin1String("buy") ? currentPrice - distance : currentPrice + distance;
    // 1.08523 - 0.0005 is 1.0847299999999999 in binary: the text in the symbol's decimals reads
    // back as the price the user sees.
    return QString::number(stop, 'f', digits).toDouble();
}

// Splits the type at its first underscore: "buy_stop_limit" gives side "buy" and order type
// "stop_limit", and a bare "buy" leaves the order type empty. Numbers that are missing or not
// finite become 0, which the request body takes as "none" for the levels and the stop price.
PendingEdit PendingEdit::fromRow(const Json &row)
{
    PendingEdit edit;
    edit.orderNo = PositionMap::get(row, "orderNo", QString());
    edit.apiOrderId = PositionMap::get(row, "apiOrderId", QString());
    edit.symbol = PositionMap::get(row, "symbol", QString());
    const QString type = PositionMap::get(row, "type", QString());
    edit.side = type.section(QLatin1Char('_'), 0, 0) == QLatin1String("buy")
                    ? QStringLiteral("buy")
                    : QStringLiteral("sell");
    // Everything after the side: a stop-limit order ("buy_stop_limit") is placed again as one.
    edit.orderType = type.section(QLatin1Char('_'), 1);
    const auto number = [&row](const char *key) {
        const auto value = numberAt(row, key);
        return value && std::isfinite(*value) ? *value : 0.0;
    };
    edit.lots = number("lots");
    edit.price = number("price");
    edit.stopLoss = number("sl");
    edit.takeProfit = number("tp");
    edit.stopPrice = number("stopPrice");
    edit.timeInForce = PositionMap::get(row, "timeInForce", QString());
    return edit;
}

// A level of 0 becomes an empty field, which readPendingEdit turns back into 0, so an untouched
// field keeps meaning "none".
PendingEditTexts PendingEditTexts::of(const PendingEdit &edit)
{
    const auto level = [](double value) {
        return value > 0 ? TerminalNumbers::plain(value) : QString();
    };
    return {TerminalNumbers::plain(edit.price), level(edit.stopLoss), level(edit.takeProfit)};
}

std::optional<PendingEditValues> readPendingEdit(const PendingEditTexts &texts)
{
    const double price = decimalOf(texts.price);
    if (!std::isfinite(price) || price <= 0)
        return std::nullopt;
    // A negative level passes through unchanged here; pendingOrderBody leaves it out, as it sends
    // only levels above 0.
    const auto level = [](const QString &text) {
        const double value = decimalOf(text);
        return std::isfinite(value) ? value : 0.0;
    };
    return PendingEditValues{price, level(texts.stopLoss), level(texts.takeProfit)};
}

// Lots come from the old order, price and levels from the edit. Optional members are left out
// rather than sent as 0 or empty text, whereas "user_id" stays in the body as null when there is
// no user.
Json pendingOrderBody(const PendingEdit &edit, const PendingEditValues &values,
                      std::optional<qint64> userId, const QString &accountType)
{
    Json body = Json::object();
    body["user_id"] = userId ? Json(*userId) : Json();
    body["account_type"] = JsonText::toStd(accountType);
    body["symbol"] = JsonText::toStd(edit.symbol);
    body["side"] = JsonText::toStd(edit.side);
    body["order_type"] = JsonText::toStd(edit.orderType);
    body["lots"] = edit.lots;
    body["price"] = values.price;
    if (values.stopLoss > 0)
        body["stop_loss"] = values.stopLoss;
    if (values.takeProfit > 0)
        body["take_profit"] = values.takeProfit;
    if (edit.stopPrice > 0)
        body["stop_price"] = edit.stopPrice;
    if (!edit.timeInForce.isEmpty())
        body["time_in_force"] = JsonText::toStd(edit.timeInForce);
    return body;
}

QString cancelledNotReplacedText(const PendingEdit &edit, const Translate &t)
{
    return edit.orderNo + QLatin1Char(' ') + edit.symbol + QLatin1Char(' ') +
           t(QStringLiteral("pending_cancelled_not_placed"));
}
