/*
 * Turns the typed fields of an order form into a request body, and service answers into display
 * texts, order numbers and failure reasons. buildOrderBody reads the lots through lotsOf and the
 * prices through parsePrice, and gives back either a filled body or an error key, not both. The
 * functions keep no state between calls, so they may be called in any order. Those that take JSON
 * test for an object first, so another kind of answer gives the empty or "--" result.
 */
#include "widgets/market/order_request.h"

#include "services/trade/trade_api_service.h"

#include "services/account/login_snapshot.h"

#include <QRegularExpression>

#include <cmath>

QString orderTypeText(OrderExecType type)
{
    switch (type) {
    case OrderExecType::market:
        return QStringLiteral("market");
    case OrderExecType::limit:
        return QStringLiteral("limit");
    case OrderExecType::stop:
        return QStringLiteral("stop");
    case OrderExecType::stopLimit:
        return QStringLiteral("stop_limit");
    }
    return QStringLiteral("market");
}

QString tifText(OrderTif tif)
{
    return tif == OrderTif::week ? QStringLiteral("week") : QStringLiteral("day");
}

namespace OrderRules {

namespace {

std::optional<double> numberOf(const Json &map, const char *key)
{
    const auto it = map.find(key);
    // get<double>() throws on a string or null, so a wrongly typed field has to count as absent
    // here.
    if (it == map.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// A stop loss or take profit: empty, or a valid price; false when it is invalid.
bool addOptionalPrice(Json &body, const char *key, const QString &text)
{
    // An empty text leaves the key out of the body and still succeeds; only a NaN from parsePrice
    // stops the order.
    const std::optional<double> price = parsePrice(text);
    if (isInvalid(price))
        return false;
    if (price)
        body[key] = *price;
    return true;
}

} // namespace

std::optional<double> parsePrice(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // NaN keeps a malformed text apart from an empty one, which is none. NaN is unequal even to
    // itself, so callers must test it with std::isnan.
    if (!pattern.match(trimmed).hasMatch())
        return std::nan("");
    return trimmed.toDouble();
}

double lotsOf(const QString &text)
{
    bool ok = false;
    const double lots = text.trimmed().toDouble(&ok);
    // The number reader also accepts "inf" and "nan", hence the finite test. A negative number
    // passes through here and is refused by buildOrderBody.
    return ok && std::isfinite(lots) ? lots : 0;
}

double slippagePoints(double price, double mid, int digits)
{
    const double point = std::pow(10.0, -digits);
    const double points = std::abs(price - mid) / point;
    // The division leaves tiny binary errors, and slippageNeedsConfirm compares strictly with 5:
    // unrounded, a distance of exactly 5 points could come out a hair above it and ask for
    // confirmation. With 3 digits, 150.012 against 150.000 gives 12.
    return std::round(points * 1e6) / 1e6;
}

bool slippageNeedsConfirm(double price, double mid, int digits)
{
    return slippagePoints(price, mid, digits) > 5.0;
}

std::optional<double> slippagePriceOf(const QString &text)
{
    bool ok = false;
    const double price = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(price))
        return std::nullopt;
    return price;
}

std::optional<double> midOf(const Json &quote)
{
    if (!quote.is_object())
        return std::nullopt;
    const auto bid = numberOf(quote, "bid");
    const auto ask = numberOf(quote, "ask");
    // Both sides must be positive: a bid of 0 with an ask of 1.2 would otherwise average to 0.6.
    // Such a quote falls through to "price".
    if (bid && ask && *bid > 0 && *ask > 0)
        return (*bid + *ask) / 2;
    const auto price = numberOf(quote, "price");
    if (price && *price > 0)
        return price;
    return std::nullopt;
}

QString sideOf(const QString &side)
{
    // A signal's "SELL" is a sell, as its card shows it.
    return side.compare(QLatin1String("sell"), Qt::CaseInsensitive) == 0 ? QStringLiteral("sell")
                                                                         : QStringLiteral("buy");
}

OrderBody buildOrderBody(const OrderForm &form, qint64 userId, bool isDemo, double mid)
{
    const double lots = lotsOf(form.lotsText);
    if (lots <= 0)
        return {{}, QStringLiteral("enter_valid_lots")};
    double price = mid;
    // A market order never reads priceText, so text left in that field cannot block it. For the
    // other types an empty price is an error, unlike an empty stop loss or take profit.
    if (form.type != OrderExecType::market) {
        const std::optional<double> limit = parsePrice(form.priceText);
        if (!limit || std::isnan(*limit))
            return {{}, QStringLiteral("invalid_price")};
        price = *limit;
    }
    Json body = {{"user_id", userId},
                 {"account_type", JsonText::toStd(LoginSnapshot::wireAccountTypeOf(isDemo))},
                 {"symbol", JsonText::toStd(form.symbol)},
                 {"side", JsonText::toStd(sideOf(form.side))},
                 {"order_type", JsonText::toStd(orderTypeText(form.type))},
                 {"lots", lots},
                 {"price", price},
                 {"leverage", 100}};
    if (form.type != OrderExecType::market)
        body["time_in_force"] = JsonText::toStd(tifText(form.tif));
    // The first invalid price ends the check, and the partly filled body is dropped for an empty
    // one with the error key.
    if (!addOptionalPrice(body, "stop_loss", form.stopLossText) ||
        !addOptionalPrice(body, "take_profit", form.takeProfitText))
        return {{}, QStringLiteral("invalid_price")};
    return {body, {}};
}

QString numberText(double value)
{
    return JsonText::textOf(Json(value));
}

QString marginText(const Json &answer, const QString &hedgeText)
{
    if (!answer.is_object())
        return QStringLiteral("--");
    const auto data = answer.find("data");
    // An answer not marked as succeeded is still read when it carries "data"; without either there
    // is nothing to show.
    if (!TradeApiService::succeeded(answer) && data == answer.end())
        return QStringLiteral("--");
    const Json *source = &answer;
    // A missing or null "data" means the margin fields are looked up at the top level of the
    // answer instead.
    if (data != answer.end() && !data->is_null()) {
        if (!data->is_object())
            return QStringLiteral("--");
        source = &*data;
    }
    // Null counts as absent: a null margin_delta beside an effective_margin of 12.5 shows
    // "$12.50".
    auto value = source->find("margin_delta");
    if (value == source->end() || value->is_null())
        value = source->find("effective_margin");
    if (value == source->end() || value->is_null())
        return QStringLiteral("--");
    const QString text = JsonText::textOf(*value);
    if (text.isEmpty())
        return QStringLiteral("--");
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Zero is tested before rounding, so 0.001 shows as "$0.00" and not as the hedge text. A text
    // that is no number is shown unformatted after the "$".
    if (ok && number == 0)
        return QStringLiteral("0 (%1)").arg(hedgeText);
    // Money, with two decimals as everywhere else.
    return QStringLiteral("$") + (ok ? QString::number(number, 'f', 2) : text);
}

QString orderNumberOf(const Json &answer)
{
    if (!answer.is_object())
        return {};
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object())
        return {};
    // The first key that is not null wins, even if its text is empty; failureOf differs, as it
    // moves on past an empty text.
    for (const char *key : {"order_number", "order_id", "id"}) {
        const auto it = data->find(key);
        if (it != data->end() && !it->is_null())
            return JsonText::textOf(*it);
    }
    return {};
}

QString joinWords(const QString &first, const QString &second)
{
    const auto spaced = [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x2E80; };
    // The empty tests must come first, since back() and front() need a character. Punctuation gets
    // no blank either: "Buy:" and "EURUSD" join as "Buy:EURUSD".
    if (first.isEmpty() || second.isEmpty() || first.back().isSpace() || !spaced(first.back()) ||
        !spaced(second.front()))
        return first + second;
    return first + QLatin1Char(' ') + second;
}

bool isExpiredLogin(const Json &answer)
{
    if (!answer.is_object())
        return false;
    // Comparing as Json avoids a conversion that could throw: a "token_expired" holding the text
    // "true" is simply unequal.
    return answer.value("token_expired", Json(false)) == Json(true) ||
           answer.value("_http_status", Json(0)) == Json(401);
}

QString failureOf(const Json &answer)
{
    if (!answer.is_object())
        return {};
    for (const char *key : {"error", "message"}) {
        const auto it = answer.find(key);
        if (it != answer.end() && !it->is_null()) {
            const QString text = JsonText::textOf(*it);
            if (!text.isEmpty())
                return text;
        }
    }
    return {};
}

} // namespace OrderRules
