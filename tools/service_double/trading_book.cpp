/*
 * Keeps every order in one map ordered by id and derives margin, equity and floating profit from
 * it on demand, so only the balance and the order records have to stay in step. An order starts as
 * pending, becomes open in _fill and closed in _close, the one place that changes an existing
 * balance. Most requests call settle() first, so that they work on orders already brought up to
 * the current quotes, and then validate before they change an order. Accounts come into being on
 * first use. One id counter serves accounts, funding records and orders.
 */
#include "trading_book.h"

#include "services/account/zone_table.h"

#include <QTimeZone>

#include <cmath>

namespace {

// Slack for binary fractions: amounts that differ by less than this count as equal in the margin
// check and when lots are closed.
constexpr double lotEpsilon = 1e-9;
constexpr double demoStartBalance = 10000.0;
constexpr double realStartBalance = 2000.0;

// Rounds to whole cents: 12.346 becomes 1234.6, then 1235, then 12.35.
double money(double value)
{
    return std::round(value * 100.0) / 100.0;
}

bool isOneOf(const QString &value, std::initializer_list<const char *> allowed)
{
    for (const char *candidate : allowed)
        if (value == QLatin1String(candidate))
            return true;
    return false;
}

// The book's own key is "demo", but answers call that account "simulated"; keys and wire names
// must not be mixed.
QString accountTypeText(const QString &account)
{
    return account == QLatin1String("real") ? QStringLiteral("real") : QStringLiteral("simulated");
}

// A price the stop loss or take profit may be: absent and 0 both mean none.
std::optional<double> levelOf(const Json &body, const char *key, QString *error)
{
    // There are three outcomes: 0 for no level, a positive price, or nullopt with `error` filled
    // in. Callers must test the optional itself, since 0 is a valid result.
    if (!body.contains(key) || body.at(key).is_null())
        return 0.0;
    const auto value = TradeJson::number(body, key);
    if (!value || *value < 0) {
        *error = QStringLiteral("invalid %1").arg(QLatin1String(key));
        return std::nullopt;
    }
    return *value;
}

// The last second of the day that `now` falls on in `zone` (a name of the zone table), in UTC.
QString endOfDay(const QDateTime &now, const QString &zone)
{
    // The day is taken in the zone and the result turned back to UTC. With an offset of 8 hours,
    // 20:00 UTC on the 1st is already 04:00 on the 2nd, so the answer is 15:59:59 UTC on the 2nd.
    const int offset = ZoneTable::offsetHours(zone) * 3600;
    const QDate day = now.toOffsetFromUtc(offset).date();
    return QDateTime(day, QTime(23, 59, 59), QTimeZone(offset)).toUTC().toString(Qt::ISODate);
}

} // namespace

TradingBook::TradingBook(MarketLookup market) : _market(std::move(market)) {}

void TradingBook::reset()
{
    _accounts.clear();
    _orders.clear();
    _funding.clear();
    _zones.clear();
    _lastId = 100001;
}

TradingBook::Account &TradingBook::_account(qint64 userId, const QString &account)
{
    // Finds the account or opens it with its start balance and a matching deposit record. The
    // returned reference stays valid while other accounts are added, because a std::map does not
    // move its elements; reset() ends it.
    const AccountKey key{userId, account};
    auto it = _accounts.find(key);
    if (it != _accounts.end())
        return it->second;
    Account created;
    created.accountId = _nextId();
    const bool real = account == QLatin1String("real");
    // The numbers the login answer gives the same user's accounts.
    created.accountNumber =
        QStringLiteral("%1-%2").arg(real ? QLatin1Char('R') : QLatin1Char('D')).arg(userId);
    created.balance = real ? realStartBalance : demoStartBalance;
    // A user's first access yields a null Json, which has to become an array before records are
    // appended. Both accounts of a user share this list.
    Json &records = _funding[userId];
    if (!records.is_array())
        records = Json::array();
    const QString now = TradeJson::nowText();
    records.push_back(Json{{"id", _nextId()},
                           {"account_type", JsonText::toStd(accountTypeText(account))},
                           {"type", "deposit"},
                           {"action", "deposit"},
                           {"amount", created.balance},
                           {"currency", "USD"},
                           {"status", "completed"},
                           {"created_at", JsonText::toStd(now)},
                           {"date", JsonText::toStd(now.left(10))}});
    return _accounts.emplace(key, created).first->second;
}

double TradingBook::_floatingProfit(const Order &order) const
{
    // Orders that are not open count as 0, so _equity can add up all of them without filtering by
    // status.
    if (order.status != QLatin1String("open"))
        return 0;
    const auto quote = _market(order.symbol);
    if (!quote)
        return 0;
    // A position is valued at the price it would close at: bid for a buy, ask for a sell. A buy of
    // 0.5 lots opened at 1.1000 with the bid at 1.1020 and a contract size of 100000 gives 0.0020
    // * 0.5 * 100000 = 100.
    const double move = order.side == QLatin1String("buy") ? quote->bid - order.openPrice
                                                           : order.openPrice - quote->ask;
    return money(move * order.lots * quote->contractSize);
}

double TradingBook::_marginOf(const Order &order, double price) const
{
    const auto quote = _market(order.symbol);
    const double contractSize = quote ? quote->contractSize : 100000;
    // With a price of 1.1, 0.1 lots, a contract size of 100000 and leverage 100 the margin is 110.
    // The lower bound of 1 keeps a leverage of 0 from dividing by zero.
    return money(price * order.lots * contractSize / std::max(order.leverage, 1));
}

double TradingBook::_usedMargin(qint64 userId, const QString &account, const QString &status) const
{
    double used = 0;
    // Open positions are charged at the price they filled at, pending orders at the price they ask
    // for, so the sum does not move with the quote. Each margin is already rounded to cents before
    // it is added.
    for (const auto &[id, order] : _orders)
        if (order.userId == userId && order.account == account && order.status == status)
            used +=
                _marginOf(order, status == QLatin1String("open") ? order.openPrice : order.price);
    return money(used);
}

double TradingBook::_equity(qint64 userId, const QString &account)
{
    double floating = 0;
    for (const auto &[id, order] : _orders)
        if (order.userId == userId && order.account == account)
            floating += _floatingProfit(order);
    // Not const, because asking for the equity of an account not used before opens it.
    return money(_account(userId, account).balance + floating);
}

Json TradingBook::_accountMap(qint64 userId, const QString &account)
{
    // This call comes first so that the account exists for the figures below. For a balance of
    // 10000, floating profit of 100, open margin of 110 and pending margin of 50: equity is 10100,
    // free_margin 9990, frozen 160, available 9940 and margin_level 9181.82. Without open margin
    // the level is given as 0 instead of dividing by zero.
    const Account &row = _account(userId, account);
    const double equity = _equity(userId, account);
    const double used = _usedMargin(userId, account, QStringLiteral("open"));
    // The money held: the margin of the open positions and of the pending orders. What is not
    // held of the equity is available for new orders.
    const double frozen = money(used + _usedMargin(userId, account, QStringLiteral("pending")));
    return Json{{"account_id", row.accountId},
                {"account_number", JsonText::toStd(row.accountNumber)},
                {"account_type", JsonText::toStd(accountTypeText(account))},
                {"balance", money(row.balance)},
                {"equity", equity},
                {"used_margin", used},
                {"free_margin", money(equity - used)},
                {"frozen", frozen},
                {"available", money(equity - frozen)},
                {"margin_level", used > 0 ? money(equity / used * 100.0) : 0.0},
                {"currency", "USD"},
                {"leverage", 100}};
}

TradeAnswer TradingBook::accounts(qint64 userId)
{
    // Settling first moves the result of any position that reached its stop loss or take profit
    // into the balance before it is read.
    settle();
    return TradeAnswer::ok(Json::array({_accountMap(userId, QStringLiteral("demo")),
                                        _accountMap(userId, QStringLiteral("real"))}));
}

TradeAnswer TradingBook::funding(qint64 userId)
{
    // Called for its side effect: opening the real account writes its deposit record, so the list
    // is not empty even for a new user.
    _account(userId, QStringLiteral("real"));
    const Json &records = _funding[userId];
    // The service nests its funding list one level deeper than its other lists.
    return TradeAnswer::ok(Json{{"data", records}, {"total", records.size()}});
}

QString TradingBook::_zoneOf(qint64 userId) const
{
    const auto it = _zones.find(userId);
    return it == _zones.end() ? QStringLiteral("Asia/Shanghai") : it->second;
}

TradeAnswer TradingBook::timezone(qint64 userId) const
{
    return TradeAnswer::ok(Json{{"timezone", JsonText::toStd(_zoneOf(userId))}});
}

TradeAnswer TradingBook::setTimezone(qint64 userId, const Json &body)
{
    const auto zone = TradeJson::text(body, "timezone");
    // The limit of 64 applies to the text as sent, surrounding spaces included; the trimmed name
    // is what gets stored.
    if (!zone || zone->trimmed().isEmpty() || zone->size() > 64)
        return TradeAnswer::fail(400, QStringLiteral("invalid timezone"));
    _zones[userId] = zone->trimmed();
    return TradeAnswer::ok(Json{{"timezone", JsonText::toStd(_zones[userId])}});
}

std::optional<QString> TradingBook::_levelsError(const QString &side, double reference,
                                                 double stopLoss, double takeProfit) const
{
    // A buy needs its stop loss below the reference and its take profit above it; a sell needs the
    // reverse. At a reference of 1.1000 a buy accepts 1.0950 and 1.1050, while a level equal to
    // the reference is refused. A level of 0 means none and is not checked.
    const bool buy = side == QLatin1String("buy");
    if (stopLoss > 0 && (buy ? stopLoss >= reference : stopLoss <= reference))
        return QStringLiteral("stop loss on the wrong side of the price");
    if (takeProfit > 0 && (buy ? takeProfit <= reference : takeProfit >= reference))
        return QStringLiteral("take profit on the wrong side of the price");
    return std::nullopt;
}

TradeAnswer TradingBook::createOrder(const QString &account, const Json &body)
{
    // Settling before the checks matters for the margin test further down, which must see fills
    // and closes that are already due.
    settle();
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the order must be a JSON object"));
    const auto userId = TradeJson::integer(body, "user_id");
    if (!userId)
        return TradeAnswer::fail(400, QStringLiteral("user_id is required"));
    Order order;
    order.userId = *userId;
    order.account = account;
    order.symbol = TradeJson::text(body, "symbol").value_or(QString()).toUpper();
    const auto quote = _market(order.symbol);
    if (!quote)
        return TradeAnswer::fail(400, QStringLiteral("unknown symbol"));
    order.side = TradeJson::text(body, "side").value_or(QString());
    if (!isOneOf(order.side, {"buy", "sell"}))
        return TradeAnswer::fail(400, QStringLiteral("side must be buy or sell"));
    order.orderType = TradeJson::text(body, "order_type").value_or(QStringLiteral("market"));
    if (!isOneOf(order.orderType, {"market", "limit", "stop", "stop_limit"}))
        return TradeAnswer::fail(400, QStringLiteral("unknown order_type"));
    order.lots = TradeJson::number(body, "lots").value_or(0);
    // Written as a negated comparison so that a value that is not a number is refused as well; a
    // missing "lots" arrives here as 0.
    if (!(order.lots > 0) || order.lots > 100)
        return TradeAnswer::fail(400, QStringLiteral("lots must be above 0 and at most 100"));
    const bool market = order.orderType == QLatin1String("market");
    // A market order ignores any "price" in the body and takes the mid price, which then also
    // serves as the reference for its levels and its margin.
    order.price = market ? quote->mid() : TradeJson::number(body, "price").value_or(0);
    if (!(order.price > 0))
        return TradeAnswer::fail(400, QStringLiteral("invalid price"));
    if (order.orderType == QLatin1String("stop_limit")) {
        order.stopPrice = TradeJson::number(body, "stop_price").value_or(0);
        if (!(order.stopPrice > 0))
            return TradeAnswer::fail(400, QStringLiteral("invalid stop_price"));
    }
    QString error;
    // Both levels are read before either is tested and share one error text, so when both are
    // invalid the message names take_profit.
    const auto stopLoss = levelOf(body, "stop_loss", &error);
    const auto takeProfit = levelOf(body, "take_profit", &error);
    if (!stopLoss || !takeProfit)
        return TradeAnswer::fail(400, error);
    order.stopLoss = *stopLoss;
    order.takeProfit = *takeProfit;
    if (const auto wrong = _levelsError(order.side, order.price, order.stopLoss, order.takeProfit))
        return TradeAnswer::fail(400, *wrong);
    order.leverage = int(TradeJson::integer(body, "leverage").value_or(100));
    if (order.leverage < 1 || order.leverage > 1000)
        return TradeAnswer::fail(400, QStringLiteral("invalid leverage"));
    order.timeInForce = TradeJson::text(body, "time_in_force").value_or(QString());

    // Pending orders reserve margin too, so resting orders cannot together claim more than the
    // equity. With equity 1000, open margin 600 and pending margin 300, a new order may need at
    // most 100.
    const double required = _marginOf(order, order.price);
    const double free = _equity(order.userId, account) -
                        _usedMargin(order.userId, account, QStringLiteral("open")) -
                        _usedMargin(order.userId, account, QStringLiteral("pending"));
    if (required > free + lotEpsilon)
        return TradeAnswer::fail(400, QStringLiteral("insufficient margin"));

    // The order takes its id only after passing every check, so a refused order leaves no record
    // in the book.
    order.id = _nextId();
    order.orderNumber = QStringLiteral("ZD%1").arg(order.id);
    // A single reading of the clock serves both the creation time and the expiry. Market orders
    // get no expiry, since they fill straight away.
    const QDateTime now = TradeClock::now();
    order.createdAt = now.toString(Qt::ISODate);
    order.status = QStringLiteral("pending");
    // A day order lasts to the end of the day it was placed on, in the account's own zone; any
    // other time in force ("gtc") rests until it is cancelled.
    if (!market && order.timeInForce == QLatin1String("week"))
        order.expiryTime = now.addDays(7).toString(Qt::ISODate);
    else if (!market && order.timeInForce == QLatin1String("day"))
        order.expiryTime = endOfDay(now, _zoneOf(order.userId));
    // From here on work with the stored element, not the local copy: _fill and settle() change the
    // one in the map, and the answer has to show the outcome.
    Order &stored = _orders.emplace(order.id, order).first->second;
    if (market)
        _fill(stored, quote->mid());
    else
        settle(); // a limit already crossed fills at once
    return TradeAnswer::ok(_orderMap(stored), 200, QStringLiteral("order created"));
}

void TradingBook::_fill(Order &order, double price)
{
    // Leaves `price` as the requested price. The change of status is also what switches the margin
    // from `price` to `openPrice` and starts the floating profit.
    order.status = QStringLiteral("open");
    order.openPrice = price;
    order.openedAt = TradeJson::nowText();
}

qint64 TradingBook::_close(Order &order, double lots, double price)
{
    // The copy is taken before `order` changes and becomes the closed record. A full close keeps
    // the id, so storing the copy below overwrites `order` itself; after a partial close `order`
    // is still the open remainder.
    Order closed = order;
    // The tolerance turns a close that would leave less than 1e-9 lots into a full one, so no tiny
    // remainder stays open.
    if (lots + lotEpsilon < order.lots) {
        // A partial close books its part as an order of its own and keeps the rest open.
        closed.id = _nextId();
        closed.lots = lots;
        // Rounding to 8 decimals removes the binary residue of the subtraction: 0.3 - 0.1 would
        // otherwise stay as 0.19999999999999998 instead of 0.2.
        order.lots = std::round((order.lots - lots) * 1e8) / 1e8;
    }
    // A sell of 1 lot opened at 1.2000 and closed at 1.1950 with a contract size of 100000 earns
    // 0.0050 * 100000 = 500.
    const double move =
        closed.side == QLatin1String("buy") ? price - closed.openPrice : closed.openPrice - price;
    const auto quote = _market(closed.symbol);
    closed.profit = money(move * closed.lots * (quote ? quote->contractSize : 100000));
    closed.closePrice = price;
    closed.status = QStringLiteral("closed");
    closed.closedAt = TradeJson::nowText();
    // The balance receives the same rounded amount that the closed record shows, so history and
    // balance agree to the cent.
    _account(closed.userId, closed.account).balance += closed.profit;
    _orders[closed.id] = closed;
    return closed.id;
}

void TradingBook::settle()
{
    const QString now = TradeJson::nowText();
    // Closing from inside this loop adds no elements: settle() always closes the full lots, and a
    // full close reuses the order's id.
    for (auto &[id, order] : _orders) {
        const auto quote = _market(order.symbol);
        if (!quote)
            continue;
        const bool buy = order.side == QLatin1String("buy");
        if (order.status == QLatin1String("pending")) {
            // Expiry is tested before the price, so an order that has run out is cancelled even if
            // its price is crossed in the same pass. The times are compared as text, which works
            // only while both use the same ISO layout and offset.
            if (!order.expiryTime.isEmpty() && order.expiryTime <= now) {
                order.status = QStringLiteral("cancelled");
                order.closedAt = now;
                continue;
            }
            // The trigger is remembered, because the price may move back past the stop before the
            // limit is met. A buy with stop 1.1050 and limit 1.1040 triggers at an ask of 1.1052
            // and fills later, once the ask is down to 1.1040.
            if (order.orderType == QLatin1String("stop_limit") && !order.stopTriggered)
                order.stopTriggered =
                    buy ? quote->ask >= order.stopPrice : quote->bid <= order.stopPrice;
            const bool limit =
                order.orderType == QLatin1String("limit") ||
                (order.orderType == QLatin1String("stop_limit") && order.stopTriggered);
            bool crossed = false;
            // A buy limit waits for the ask to fall to its price, while a buy stop waits for the
            // ask to rise to it; sells mirror this on the bid.
            if (limit)
                crossed = buy ? quote->ask <= order.price : quote->bid >= order.price;
            else if (order.orderType == QLatin1String("stop"))
                crossed = buy ? quote->ask >= order.price : quote->bid <= order.price;
            // The fill uses the order's own price, even when the quote has moved beyond it.
            if (crossed)
                _fill(order, order.price);
            // An order filled in this pass is not tested against its stop loss or take profit
            // until the next one.
            continue;
        }
        if (order.status != QLatin1String("open"))
            continue;
        // The stop loss is tested before the take profit, and the position closes at the level
        // itself, not at the quote. A buy with its stop at 1.0950 and the bid at 1.0940 closes at
        // 1.0950.
        const double exit = buy ? quote->bid : quote->ask;
        if (order.stopLoss > 0 && (buy ? exit <= order.stopLoss : exit >= order.stopLoss))
            _close(order, order.lots, order.stopLoss);
        else if (order.takeProfit > 0 &&
                 (buy ? exit >= order.takeProfit : exit <= order.takeProfit))
            _close(order, order.lots, order.takeProfit);
    }
}

Json TradingBook::_orderMap(const Order &order) const
{
    Json map{{"id", order.id},
             {"order_id", order.id},
             {"order_number", JsonText::toStd(order.orderNumber)},
             {"account_type", JsonText::toStd(accountTypeText(order.account))},
             {"symbol", JsonText::toStd(order.symbol)},
             {"side", JsonText::toStd(order.side)},
             {"order_type", JsonText::toStd(order.orderType)},
             {"lots", order.lots},
             {"price", order.price},
             {"stop_loss", order.stopLoss},
             {"take_profit", order.takeProfit},
             {"leverage", order.leverage},
             {"status", JsonText::toStd(order.status)},
             {"swap_total", 0.0},
             // A position opened when its order filled: that is its time, not the placement's.
             {"created_at",
              JsonText::toStd(order.openedAt.isEmpty() ? order.createdAt : order.openedAt)},
             {"placed_at", JsonText::toStd(order.createdAt)}};
    if (order.stopPrice > 0)
        map["stop_price"] = order.stopPrice;
    if (!order.expiryTime.isEmpty())
        map["expiry_time"] = JsonText::toStd(order.expiryTime);
    if (order.status == QLatin1String("open") || order.status == QLatin1String("closed")) {
        map["open_price"] = order.openPrice;
        map["open_time"] = JsonText::toStd(order.openedAt);
    }
    // "price" is the requested price of an order that still waits, else the price it would
    // close at now (or did close at): the terminal reads it before the other prices.
    if (order.status == QLatin1String("open")) {
        // Without a quote the open price stands in, which agrees with the profit of 0 that
        // _floatingProfit gives in that case.
        const auto quote = _market(order.symbol);
        const double current = !quote
                                   ? order.openPrice
                                   : (order.side == QLatin1String("buy") ? quote->bid : quote->ask);
        map["price"] = current;
        map["current_price"] = current;
        map["profit"] = _floatingProfit(order);
    } else if (order.status == QLatin1String("closed")) {
        map["price"] = order.closePrice;
        map["close_price"] = order.closePrice;
        map["profit"] = order.profit;
    }
    // Cancelled and expired orders have this time too; for them it is the moment they were
    // dropped.
    if (!order.closedAt.isEmpty())
        map["closed_at"] = JsonText::toStd(order.closedAt);
    return map;
}

TradeAnswer TradingBook::orders(qint64 userId, const QString &account,
                                const std::optional<QString> &status)
{
    settle();
    // Asking for "closed" means the whole history, so cancelled orders are included. No status, or
    // an empty one, lists every order of the account.
    const bool history = status && *status == QLatin1String("closed");
    Json list = Json::array();
    // Ids only grow until reset(), so walking the map backwards lists the newest first. The closed
    // part of a position has a newer id than the position it came from.
    for (auto it = _orders.rbegin(); it != _orders.rend(); ++it) {
        const Order &order = it->second;
        if (order.userId != userId || order.account != account)
            continue;
        const bool matches = !status || status->isEmpty() || order.status == *status ||
                             (history && order.status == QLatin1String("cancelled"));
        if (matches)
            list.push_back(_orderMap(order));
    }
    // Open and pending lists come as data.orders, the history as data.list: both shapes the
    // terminal reads.
    return TradeAnswer::ok(Json{{history ? "list" : "orders", list}, {"total", list.size()}});
}

std::optional<Json> TradingBook::order(qint64 userId, const QString &account,
                                       const QString &orderId)
{
    const Order *found = _find(userId, account, orderId);
    if (!found)
        return std::nullopt;
    return _orderMap(*found);
}

// The pointer leads into the map, so callers change the stored order directly. Text that is not a
// number, an unknown id, another user's order and one in the wrong account all give nullptr, and
// callers cannot tell them apart.
TradingBook::Order *TradingBook::_find(qint64 userId, const std::optional<QString> &account,
                                       const QString &orderId)
{
    bool ok = false;
    const qint64 id = orderId.toLongLong(&ok);
    if (!ok)
        return nullptr;
    const auto it = _orders.find(id);
    if (it == _orders.end() || it->second.userId != userId ||
        (account && it->second.account != *account))
        return nullptr;
    return &it->second;
}

TradeAnswer TradingBook::closeOrder(qint64 userId, const std::optional<QString> &account,
                                    const QString &orderId, const Json &body)
{
    // Settling comes before the lookup and the status test, so a position that has just reached
    // its stop loss is refused here instead of being closed a second time.
    settle();
    Order *order = _find(userId, account, orderId);
    if (!order)
        return TradeAnswer::fail(404, QStringLiteral("order not found"));
    if (order->status != QLatin1String("open"))
        return TradeAnswer::fail(400, QStringLiteral("only an open position can be closed"));
    double lots = order->lots;
    if (body.is_object() && body.contains("lots")) {
        const auto wanted = TradeJson::number(body, "lots");
        // The requested lots may exceed the held ones by the rounding slack; the minimum below
        // then cuts them back, so no more than the position is ever closed.
        if (!wanted || !(*wanted > 0) || *wanted > order->lots + lotEpsilon)
            return TradeAnswer::fail(400, QStringLiteral("invalid lots to close"));
        lots = std::min(*wanted, order->lots);
    }
    const auto quote = _market(order->symbol);
    if (!quote)
        return TradeAnswer::fail(400, QStringLiteral("no price"));
    const qint64 closedId =
        _close(*order, lots, order->side == QLatin1String("buy") ? quote->bid : quote->ask);
    // The answer describes the closed record. After a partial close that is the new order with the
    // closed lots, not the remainder that stays open.
    return TradeAnswer::ok(_orderMap(_orders.at(closedId)), 200, QStringLiteral("order closed"));
}

TradeAnswer TradingBook::modifyOrder(qint64 userId, const std::optional<QString> &account,
                                     const QString &orderId, const Json &body)
{
    settle();
    Order *order = _find(userId, account, orderId);
    if (!order)
        return TradeAnswer::fail(404, QStringLiteral("order not found"));
    if (order->status != QLatin1String("open") && order->status != QLatin1String("pending"))
        return TradeAnswer::fail(400, QStringLiteral("the order is no longer active"));
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the change must be a JSON object"));
    QString error;
    // A level missing from the body keeps its value, while null or 0 removes it. A kept level is
    // checked again together with the new one.
    const auto stopLoss = body.contains("stop_loss") ? levelOf(body, "stop_loss", &error)
                                                     : std::optional(order->stopLoss);
    const auto takeProfit = body.contains("take_profit") ? levelOf(body, "take_profit", &error)
                                                         : std::optional(order->takeProfit);
    if (!stopLoss || !takeProfit)
        return TradeAnswer::fail(400, error);
    // A pending order is judged against its requested price, an open one against the price it
    // would close at now. This lets a stop loss lock in profit: a buy opened at 1.1000 with the
    // bid at 1.1050 accepts a stop at 1.1030.
    double reference = order->price;
    if (order->status == QLatin1String("open")) {
        const auto quote = _market(order->symbol);
        reference = !quote ? order->openPrice
                           : (order->side == QLatin1String("buy") ? quote->bid : quote->ask);
    }
    if (const auto wrong = _levelsError(order->side, reference, *stopLoss, *takeProfit))
        return TradeAnswer::fail(400, *wrong);
    // Both levels are stored only after both have passed, so a refused change leaves the order as
    // it was.
    order->stopLoss = *stopLoss;
    order->takeProfit = *takeProfit;
    return TradeAnswer::ok(_orderMap(*order), 200, QStringLiteral("order modified"));
}

TradeAnswer TradingBook::cancelOrder(qint64 userId, const std::optional<QString> &account,
                                     const QString &orderId)
{
    // This may fill or expire the very order to be cancelled, which then fails the pending test
    // below.
    settle();
    Order *order = _find(userId, account, orderId);
    if (!order)
        return TradeAnswer::fail(404, QStringLiteral("order not found"));
    if (order->status != QLatin1String("pending"))
        return TradeAnswer::fail(400, QStringLiteral("only a pending order can be cancelled"));
    order->status = QStringLiteral("cancelled");
    order->closedAt = TradeJson::nowText();
    return TradeAnswer::ok(_orderMap(*order), 200, QStringLiteral("order cancelled"));
}

TradeAnswer TradingBook::previewMargin(const QString &account, const Json &body)
{
    settle();
    const QString symbol = TradeJson::text(body, "symbol").value_or(QString()).toUpper();
    const auto quote = _market(symbol);
    if (!quote)
        return TradeAnswer::fail(400, QStringLiteral("unknown symbol"));
    const QString side = TradeJson::text(body, "side").value_or(QString());
    if (!isOneOf(side, {"buy", "sell"}))
        return TradeAnswer::fail(400, QStringLiteral("side must be buy or sell"));
    const double lots = TradeJson::number(body, "lots").value_or(0);
    if (!(lots > 0))
        return TradeAnswer::fail(400, QStringLiteral("lots must be above 0"));
    // The probe is never stored; it only carries the values _marginOf reads. Its leverage stays at
    // the default of 100, because the body's leverage is not read here.
    Order probe;
    probe.symbol = symbol;
    probe.lots = lots;
    const double price = side == QLatin1String("buy") ? quote->ask : quote->bid;
    const double delta = _marginOf(probe, price);
    Json data{{"symbol", JsonText::toStd(symbol)},
              {"side", JsonText::toStd(side)},
              {"lots", lots},
              {"price", price},
              {"leverage", probe.leverage},
              {"contract_size", quote->contractSize},
              {"margin_delta", delta},
              {"currency", "USD"}};
    // The account figures are added only when the body names a user. With 110 in use, free margin
    // of 9990 and a delta of 55, effective_margin is 165 and free_margin_after 9935. Margin held
    // by pending orders is not deducted here.
    if (const auto userId = TradeJson::integer(body, "user_id")) {
        const double used = _usedMargin(*userId, account, QStringLiteral("open"));
        const double free = money(_equity(*userId, account) - used);
        data["effective_margin"] = money(used + delta);
        data["free_margin"] = free;
        data["free_margin_after"] = money(free - delta);
    } else {
        data["effective_margin"] = delta;
    }
    return TradeAnswer::ok(data);
}
