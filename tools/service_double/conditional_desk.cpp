/*
 * Stores conditional orders as JSON records, one list per user and account, and turns those that
 * come true into orders of the trading book. Creating or changing an order validates the merged
 * record before storing it. Listing first settles all active orders against current quotes, so
 * triggering happens on demand and not on a timer. A fired order stays in its list under a
 * finished status until it is reset or deleted.
 */
#include "conditional_desk.h"

#include <QDateTime>

namespace {

const char *const conditionKinds[] = {"price_above",   "price_below", "ma_cross_up",
                                      "ma_cross_down", "time_once",   "time_daily"};

bool isKnownCondition(const QString &kind)
{
    for (const char *known : conditionKinds)
        if (kind == QLatin1String(known)) return true;
    return false;
}

// The fields a client may set. Create and update copy just these, so an id, status or fired_at in
// the body is ignored.
const char *const conditionalKeys[] = {
    "symbol",        "side",        "order_type", "lots",        "price",
    "stop_price",    "limit_price", "sl",         "tp",          "condition_type",
    "trigger_value", "ma_fast",     "ma_slow",    "ma_interval", "trigger_time",
    "daily_limit",   "max_fires",   "expires_at", "label"};

// Returns the first problem found, or none when the record is acceptable. Callers pass the
// complete record, so a partial change is judged together with the fields it leaves alone.
std::optional<QString> conditionalBodyError(const Json &record)
{
    if (TradeJson::text(record, "symbol").value_or(QString()).trimmed().isEmpty())
        return QStringLiteral("symbol is required");
    const QString side = TradeJson::text(record, "side").value_or(QString());
    if (side != QLatin1String("buy") && side != QLatin1String("sell"))
        return QStringLiteral("side must be buy or sell");
    // A missing number counts as 0, and the negated comparison also refuses NaN.
    if (!(TradeJson::number(record, "lots").value_or(0) > 0))
        return QStringLiteral("lots must be above 0");
    if (!isKnownCondition(TradeJson::text(record, "condition_type").value_or(QString())))
        return QStringLiteral("unknown condition_type");
    return std::nullopt;
}

} // namespace

ConditionalDesk::ConditionalDesk(TradingBook &book, MarketLookup market)
    : _book(book), _market(std::move(market))
{
}

// Ids start over too, so the next order created gets 9001.
void ConditionalDesk::reset()
{
    _conditionals.clear();
    _lastConditionalId = 9000;
}

// Returns a pointer into the stored list, valid only until that list gains or loses an entry. Ids
// are compared as text because they are stored as numbers but arrive as strings.
Json *ConditionalDesk::_conditional(const Key &key, const QString &orderId)
{
    Json &list = _conditionals[key];
    if (!list.is_array()) list = Json::array();
    for (Json &order : list)
        if (JsonText::textOf(order.at("id")) == orderId) return &order;
    return nullptr;
}

TradeAnswer ConditionalDesk::conditionalOrders(qint64 userId, const QString &account, bool history)
{
    // Settling first means that an order whose condition has just come true already appears as
    // finished in this answer.
    settle();
    Json list = Json::array();
    // Looking up a new key inserts a null value, not an array, hence the is_array checks here and
    // in the other methods.
    const Json &all = _conditionals[{userId, account}];
    if (all.is_array())
        for (const Json &order : all) {
            const QString status = TradeJson::status(order);
            const bool finished =
                status == QLatin1String("triggered") || status == QLatin1String("done");
            // With history false this keeps active and paused orders; with history true, just
            // triggered and done ones.
            if (finished == history) list.push_back(order);
        }
    return TradeAnswer::ok(list);
}

TradeAnswer ConditionalDesk::createConditional(qint64 userId, const QString &account,
                                             const Json &body)
{
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the order must be a JSON object"));
    Json record{{"id", _lastConditionalId + 1}};
    for (const char *key : conditionalKeys)
        if (body.contains(key)) record[key] = body.at(key);
    if (const auto error = conditionalBodyError(record)) return TradeAnswer::fail(400, *error);
    // The counter moves only after validation, so a refused body uses up no id: the first accepted
    // order is 9001 however many failed before it.
    ++_lastConditionalId;
    record["symbol"] = JsonText::toStd(JsonText::textOf(record.at("symbol")).toUpper());
    record["status"] = "active";
    record["created_at"] = JsonText::toStd(TradeJson::nowText());
    record["fired_at"] = nullptr;
    Json &list = _conditionals[{userId, account}];
    if (!list.is_array()) list = Json::array();
    list.push_back(record);
    return TradeAnswer::ok(record, 201, QStringLiteral("conditional order created"));
}

TradeAnswer ConditionalDesk::updateConditional(qint64 userId, const QString &account,
                                             const QString &orderId, const Json &body)
{
    Json *order = _conditional({userId, account}, orderId);
    if (!order) return TradeAnswer::fail(404, QStringLiteral("conditional order not found"));
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the change must be a JSON object"));
    // An action takes precedence: when one is present, other fields in the body are not applied.
    if (const auto action = TradeJson::text(body, "action")) {
        const QString status = TradeJson::status(*order);
        const bool finished =
            status == QLatin1String("triggered") || status == QLatin1String("done");
        if (finished && *action != QLatin1String("reset"))
            return TradeAnswer::fail(400, QStringLiteral("the conditional order has already fired"));
        // Pausing a paused order or resuming an active one matches no branch and answers success
        // with the order unchanged. A finished order gets here only with reset, which makes it
        // active again.
        if (*action == QLatin1String("pause") && TradeJson::status(*order) == QLatin1String("active")) {
            (*order)["status"] = "paused";
        } else if (*action == QLatin1String("resume") &&
                   TradeJson::status(*order) == QLatin1String("paused")) {
            (*order)["status"] = "active";
        } else if (*action == QLatin1String("reset")) {
            (*order)["status"] = "active";
            (*order)["fired_at"] = nullptr;
        } else if (*action != QLatin1String("pause") && *action != QLatin1String("resume")) {
            return TradeAnswer::fail(400, QStringLiteral("unknown action"));
        }
        return TradeAnswer::ok(*order);
    }
    // The change is merged into a copy, so a refused one, such as lots of 0, leaves the stored
    // order as it was.
    Json changed = *order;
    for (const char *key : conditionalKeys)
        if (body.contains(key)) changed[key] = body.at(key);
    if (const auto error = conditionalBodyError(changed)) return TradeAnswer::fail(400, *error);
    *order = changed;
    return TradeAnswer::ok(*order);
}

TradeAnswer ConditionalDesk::deleteConditional(qint64 userId, const QString &account,
                                             const QString &orderId)
{
    Json &list = _conditionals[{userId, account}];
    if (list.is_array())
        for (auto it = list.begin(); it != list.end(); ++it)
            if (JsonText::textOf(it->at("id")) == orderId) {
                // Erasing invalidates the iterator, so the method returns at once.
                list.erase(it);
                return TradeAnswer::ok(nullptr, 200, QStringLiteral("conditional order deleted"));
            }
    return TradeAnswer::fail(404, QStringLiteral("conditional order not found"));
}

// The engines' own checks

bool ConditionalDesk::_conditionDue(const Json &order, const MarketQuote &quote) const
{
    const QString kind = TradeJson::text(order, "condition_type").value_or(QString());
    if (kind == QLatin1String("price_above") || kind == QLatin1String("price_below")) {
        // Reaching the target exactly is enough in both directions: with a target of 100, a mid
        // price of 100 fires price_above and price_below alike. A missing or non-positive target
        // never fires.
        const auto target = TradeJson::number(order, "trigger_value");
        if (!target || !(*target > 0)) return false;
        return kind == QLatin1String("price_above") ? quote.mid() >= *target
                                                    : quote.mid() <= *target;
    }
    if (kind == QLatin1String("time_once")) {
        // A missing or unreadable time gives an invalid QDateTime, which is never due. A past time
        // is due at the next settle.
        const QDateTime at = QDateTime::fromString(
            TradeJson::text(order, "trigger_time").value_or(QString()), Qt::ISODateWithMs);
        return at.isValid() && at <= TradeClock::now();
    }
    return false; // moving-average and daily triggers need candles; the double leaves them be
}

// Places the order in the trading book and writes the outcome into the record. The type defaults
// to market and the price to the current mid, and any account other than real is sent as
// simulated.
void ConditionalDesk::_fire(const Key &key, Json &order, const MarketQuote &quote)
{
    const QString type = TradeJson::text(order, "order_type").value_or(QStringLiteral("market"));
    Json body{{"user_id", key.first},
              {"account_type", key.second == QLatin1String("real") ? "real" : "simulated"},
              {"symbol", order.at("symbol")},
              {"side", order.at("side")},
              {"order_type", JsonText::toStd(type)},
              {"lots", order.at("lots")},
              {"price", TradeJson::number(order, "price").value_or(quote.mid())},
              {"leverage", 100}};
    // Stop loss and take profit are passed on only when above 0, so a stored 0 means not set.
    if (TradeJson::number(order, "sl").value_or(0) > 0) body["stop_loss"] = order.at("sl");
    if (TradeJson::number(order, "tp").value_or(0) > 0) body["take_profit"] = order.at("tp");
    const TradeAnswer placed = _book.createOrder(key.second, body);
    // Set whether or not the book accepted the order, so a refused one is not tried again at the
    // next settle; its reason is kept in last_error.
    order["status"] = "triggered";
    order["fired_at"] = JsonText::toStd(TradeJson::nowText());
    if (placed.body.value("success", false))
        order["result_order_id"] = placed.body.at("data").at("id");
    else
        order["last_error"] = placed.body.value("error", "");
}

void ConditionalDesk::settle()
{
    for (auto &[key, list] : _conditionals) {
        if (!list.is_array()) continue;
        for (Json &order : list) {
            if (TradeJson::status(order) != QLatin1String("active")) continue;
            // Without a quote the order stays active and is looked at again next time. This holds
            // for time conditions too, since firing needs a price to fall back on.
            const auto quote = _market(JsonText::textOf(order.at("symbol")));
            if (quote && _conditionDue(order, *quote)) _fire(key, order, *quote);
        }
    }
}
