// Orders, accounts, margin preview, time zone and funding records.
#include "services/trade/trade_api_service.h"

#include "services/trade/known_orders.h"
#include "services/trade/trade_api_lists.h"

namespace {

// Accepts both the flat and the nested form. The nested list is lifted into `data` and the
// envelope goes through dataList again, so the success and status checks hold for both forms.
QCoro::Task<std::optional<Json>> fundingOf(QCoro::Task<Json> request)
{
    Json envelope = co_await std::move(request);
    if (const auto list = TradeApiLists::dataList(envelope))
        co_return list;
    // The service nests its funding list one level deeper: {"data": {"data": [...]}}.
    const auto data = envelope.find("data");
    // find gives end() on a Json that is no object, so this also covers such an envelope.
    if (data == envelope.end() || !data->is_object())
        co_return std::nullopt;
    // value() returns a copy, so replacing `data` does not destroy the list being read. A missing
    // inner list becomes null, which dataList turns into none.
    envelope["data"] = data->value("data", Json());
    co_return TradeApiLists::dataList(envelope);
}

// The two lists that together hold every order of the account that the service still acts on.
QStringList openAndPending()
{
    return {QStringLiteral("open"), QStringLiteral("pending")};
}

} // namespace

// The account type travels twice: in the route as /real or /demo, and in the query as "real" or
// "simulated". With prefixes switched off, only the query still tells them apart.
QCoro::Task<Json> TradeApiService::getOrders(qint64 userId, QString accountType, QString token,
                                             std::optional<QString> status) const
{
    Query query{{QStringLiteral("account_type"), _accountTypeText(accountType)}};
    if (status)
        query.append({QStringLiteral("status"), *status});
    return _send(
        QStringLiteral("GET"),
        _path(_prefix(accountType) + QStringLiteral("/users/{}/orders"), {QString::number(userId)}),
        token, std::nullopt, query);
}

void TradeApiService::noteListed(qint64 userId, const QString &accountType, const QString &status,
                                 const Json &envelope)
{
    // Only a done answer is recorded. Otherwise a failed request, from which extractOrders gets an
    // empty list, would be noted as an account without orders in that status.
    if (outcomeOf(envelope) == ServiceOutcome::done)
        KnownOrders::shared().record(userId, _accountTypeText(accountType), status,
                                     extractOrders(envelope));
}

// Uses the ids KnownOrders holds as recent, else reads the open and pending lists one after the
// other and records both. None means that a list could not be read, which callers must not take
// for an account without orders.
QCoro::Task<std::optional<QSet<QString>>>
TradeApiService::knownOrderIds(qint64 userId, QString accountType, QString token) const
{
    const QString type = _accountTypeText(accountType);
    if (auto known = KnownOrders::shared().recent(userId, type))
        co_return known;
    const QStringList statuses = openAndPending();
    for (const QString &status : statuses) {
        const Json envelope = co_await getOrders(userId, accountType, token, status);
        // If "open" succeeds and "pending" fails, the first list stays recorded but no ids are
        // returned.
        if (outcomeOf(envelope) != ServiceOutcome::done)
            co_return std::nullopt;
        noteListed(userId, accountType, status, envelope);
    }
    // Both lists answered before the create goes out, however slowly.
    co_return KnownOrders::shared().ids(userId, type);
}

QCoro::Task<Json> TradeApiService::getClosedOrders(qint64 userId, QString accountType,
                                                   QString token) const
{
    // The current milliseconds in _t give calls made at different times different addresses,
    // unlike getOrders, which sends no such value.
    const Query query{{QStringLiteral("account_type"), _accountTypeText(accountType)},
                      {QStringLiteral("status"), QStringLiteral("closed")},
                      {QStringLiteral("_t"), _t()}};
    return _send(
        QStringLiteral("GET"),
        _path(_prefix(accountType) + QStringLiteral("/users/{}/orders"), {QString::number(userId)}),
        token, std::nullopt, query);
}

QCoro::Task<Json> TradeApiService::createOrder(Json body, QString token) const
{
    // The account type is copied out here because the body is moved into the request below. A
    // missing or non-text value leaves it empty, which _prefix maps to /demo when prefixes are on.
    const auto type = body.is_object() ? body.find("account_type") : body.end();
    const QString accountType = type != body.end() && type->is_string()
                                    ? JsonText::fromStd(type->get<std::string>())
                                    : QString();
    Json answer =
        co_await _request(QStringLiteral("POST"), _prefix(accountType) + QStringLiteral("/orders"),
                          token, std::move(body));
    // Claims an id only from a done answer with a non-null id in a `data` map. An unknown outcome
    // claims nothing here; checkOrder can do so later.
    if (outcomeOf(answer) == ServiceOutcome::done)
        if (const auto data = answer.find("data"); data != answer.end() && data->is_object())
            if (const auto id = data->find("id"); id != data->end() && !id->is_null())
                OrderLookup::claim(JsonText::textOf(*id));
    co_return answer;
}

// Looks for the asked order in the open and pending lists taken together. Both must be read before
// matching: with one missing, the order could be in the unread list and a negative result would
// mean nothing.
QCoro::Task<OrderCheck> TradeApiService::checkOrder(OrderAsk ask, qint64 userId,
                                                    QString accountType, QString token) const
{
    Json orders = Json::array();
    const QStringList statuses = openAndPending();
    for (const QString &status : statuses) {
        const Json envelope = co_await getOrders(userId, accountType, token, status);
        if (outcomeOf(envelope) != ServiceOutcome::done) {
            // Everything but loginEnded keeps its default, so the caller learns whether the read
            // failed on an expired login. _request yields an object in every case, which value()
            // requires.
            OrderCheck unread;
            unread.loginEnded = envelope.value("token_expired", Json(false)) == Json(true);
            co_return unread;
        }
        noteListed(userId, accountType, status, envelope);
        for (Json &order : extractOrders(envelope))
            orders.push_back(std::move(order));
    }
    OrderCheck check = OrderLookup::match(ask, orders);
    // Only a create claims the order it found, as createOrder does for an answered one; other
    // kinds of ask leave it unclaimed.
    if (check.found == OrderCheck::Found::done && ask.kind == OrderAsk::Kind::create)
        OrderLookup::claim(check.orderId);
    co_return check;
}

QCoro::Task<Json> TradeApiService::closeOrder(QString orderId, QString accountType, QString token,
                                              std::optional<double> lots) const
{
    std::optional<Json> body;
    // Lots of 0.5 send {"lots":0.5}; none, zero or a negative amount send no body at all, leaving
    // the amount out of the request.
    if (lots && *lots > 0)
        body = Json{{"lots", *lots}};
    return _send(QStringLiteral("PUT"),
                 _path(_prefix(accountType) + QStringLiteral("/orders/{}/close"), {orderId}), token,
                 std::move(body));
}

QCoro::Task<Json> TradeApiService::modifyOrder(QString orderId, QString accountType,
                                               std::optional<double> stopLoss, QString token,
                                               std::optional<double> takeProfit) const
{
    // A level that is not given is left out rather than sent as null, while a given 0 is sent.
    // With neither, the body is an empty object.
    Json body = Json::object();
    if (takeProfit)
        body["take_profit"] = *takeProfit;
    if (stopLoss)
        body["stop_loss"] = *stopLoss;
    return _send(QStringLiteral("PUT"),
                 _path(_prefix(accountType) + QStringLiteral("/orders/{}/modify"), {orderId}),
                 token, std::move(body));
}

QCoro::Task<Json> TradeApiService::cancelOrder(QString orderId, QString accountType,
                                               QString token) const
{
    return _send(QStringLiteral("PUT"),
                 _path(_prefix(accountType) + QStringLiteral("/orders/{}/cancel"), {orderId}),
                 token);
}

QCoro::Task<Json> TradeApiService::previewMargin(QString symbol, QString side, QString accountType,
                                                 QString token, std::optional<qint64> userId,
                                                 double lots) const
{
    // lots is sent as given, without the check for a positive amount that closeOrder makes.
    Json body{{"symbol", JsonText::toStd(symbol)}, {"side", JsonText::toStd(side)}, {"lots", lots}};
    if (userId)
        body["user_id"] = *userId;
    body["account_type"] = JsonText::toStd(_accountTypeText(accountType));
    return _request(QStringLiteral("POST"),
                    _prefix(accountType) + QStringLiteral("/margin/preview"), token,
                    std::move(body));
}

// Looks in the `data` map, or in the envelope itself when there is none. A key whose value is not
// a number is passed over: {"data":{"margin_delta":null,"effective_margin":12.5}} gives 12.5.
std::optional<double> TradeApiService::marginOf(const Json &envelope)
{
    if (!envelope.is_object())
        return std::nullopt;
    const auto data = envelope.find("data");
    const Json &source = data != envelope.end() && data->is_object() ? *data : envelope;
    for (const char *key : {"margin_delta", "effective_margin"}) {
        const auto value = source.find(key);
        if (value != source.end() && value->is_number())
            return value->get<double>();
    }
    return std::nullopt;
}

QCoro::Task<Json> TradeApiService::getAccounts(qint64 userId, QString token) const
{
    // The route has no account prefix, so the switch for prefixes does not affect it.
    return _send(QStringLiteral("GET"),
                 _path(QStringLiteral("/users/{}/accounts"), {QString::number(userId)}), token,
                 std::nullopt, Query{{QStringLiteral("_t"), _t()}});
}

QCoro::Task<Json> TradeApiService::getTimezone(qint64 userId, QString token) const
{
    return _send(QStringLiteral("GET"),
                 _path(QStringLiteral("/users/{}/timezone"), {QString::number(userId)}), token);
}

// None marks a failed or unreadable answer, an empty list an account without records.
QCoro::Task<std::optional<Json>> TradeApiService::tryGetFundingRecords(qint64 userId,
                                                                       QString token) const
{
    return fundingOf(_send(QStringLiteral("GET"),
                           _path(QStringLiteral("/users/{}/funding"), {QString::number(userId)}),
                           token));
}

// Folds failure into an empty list; callers that must tell the two apart need
// tryGetFundingRecords.
QCoro::Task<Json> TradeApiService::getFundingRecords(qint64 userId, QString token) const
{
    return TradeApiLists::orEmpty(tryGetFundingRecords(userId, std::move(token)), Json::array());
}
