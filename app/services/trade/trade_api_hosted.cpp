// The service's engines: hosted grid sessions with their events, and conditional orders.
#include "services/trade/trade_api_service.h"

namespace {

// Gives a pattern, not a finished route: _path fills each "{}" in order, so the user id must come
// first in the parts and the grid id second. For a "real" account with prefixes on, user 7, grid
// "12" and the rest "/{}/events" end up as /real/users/7/grid-orders/12/events.
QString grids(const QString &prefix, const char *rest = "")
{
    return prefix + QStringLiteral("/users/{}/grid-orders") + QLatin1String(rest);
}

// Same contract as grids: the user id fills the first "{}", and an order id is passed only when
// `rest` holds a second one.
QString conditionals(const QString &prefix, const char *rest = "")
{
    return prefix + QStringLiteral("/users/{}/conditional-orders") + QLatin1String(rest);
}

} // namespace

QCoro::Task<Json> TradeApiService::listGridOrders(qint64 userId, QString accountType,
                                                  QString token) const
{
    // Hands back the task of _send without awaiting it. This works because _send is a coroutine
    // that takes its arguments by value, so they live on in its own frame after this method has
    // returned.
    return _send(QStringLiteral("GET"),
                 _path(grids(_prefix(accountType)), {QString::number(userId)}), token);
}

QCoro::Task<Json> TradeApiService::listGridOrderHistory(qint64 userId, QString accountType,
                                                        QString token) const
{
    return _send(QStringLiteral("GET"),
                 _path(grids(_prefix(accountType), "/history"), {QString::number(userId)}), token);
}

QCoro::Task<Json> TradeApiService::createGridOrder(qint64 userId, QString accountType, Json body,
                                                   QString token) const
{
    // A failed reply does not prove that nothing was created: when the request had already gone
    // out, the envelope carries _unanswered and outcomeOf reads it as unknown.
    return _send(QStringLiteral("POST"),
                 _path(grids(_prefix(accountType)), {QString::number(userId)}), token,
                 std::move(body));
}

QCoro::Task<Json> TradeApiService::updateGridOrder(qint64 userId, QString accountType,
                                                   QString gridId, Json body, QString token) const
{
    return _send(QStringLiteral("PUT"),
                 _path(grids(_prefix(accountType), "/{}"), {QString::number(userId), gridId}),
                 token, std::move(body));
}

QCoro::Task<Json> TradeApiService::deleteGridOrder(qint64 userId, QString accountType,
                                                   QString gridId, QString token) const
{
    // An empty gridId gives no route, so _send answers invalid_parameters and no DELETE reaches
    // the address of the whole collection.
    return _send(QStringLiteral("DELETE"),
                 _path(grids(_prefix(accountType), "/{}"), {QString::number(userId), gridId}),
                 token);
}

QCoro::Task<Json> TradeApiService::gridOrderEvents(qint64 userId, QString accountType,
                                                   QString gridId, int limit,
                                                   std::optional<qint64> sinceId,
                                                   QString token) const
{
    Query query{{QStringLiteral("limit"), QString::number(limit)}};
    // Tests presence, not value: a sinceId of 0 is still sent. With limit 50 and sinceId 120 the
    // query is limit=50&since_id=120.
    if (sinceId)
        query.append({QStringLiteral("since_id"), QString::number(*sinceId)});
    // The nullopt fills the body's place, so that the query lands in its own parameter.
    return _send(
        QStringLiteral("GET"),
        _path(grids(_prefix(accountType), "/{}/events"), {QString::number(userId), gridId}), token,
        std::nullopt, query);
}

QCoro::Task<Json> TradeApiService::listConditionalOrders(qint64 userId, QString accountType,
                                                         QString token) const
{
    return _send(QStringLiteral("GET"),
                 _path(conditionals(_prefix(accountType)), {QString::number(userId)}), token);
}

QCoro::Task<Json> TradeApiService::listConditionalOrderHistory(qint64 userId, QString accountType,
                                                               QString token) const
{
    // "/history" is fixed text, so the user id is the only part; _path gives no route when there
    // are more parts than "{}".
    return _send(QStringLiteral("GET"),
                 _path(conditionals(_prefix(accountType), "/history"), {QString::number(userId)}),
                 token);
}

QCoro::Task<Json> TradeApiService::createConditionalOrder(qint64 userId, QString accountType,
                                                          Json body, QString token) const
{
    return _send(QStringLiteral("POST"),
                 _path(conditionals(_prefix(accountType)), {QString::number(userId)}), token,
                 std::move(body));
}

QCoro::Task<Json> TradeApiService::updateConditionalOrder(qint64 userId, QString accountType,
                                                          QString orderId, Json body,
                                                          QString token) const
{
    // _path percent-encodes the id, so an orderId of "a/b" stays one segment, a%2Fb.
    return _send(
        QStringLiteral("PUT"),
        _path(conditionals(_prefix(accountType), "/{}"), {QString::number(userId), orderId}), token,
        std::move(body));
}

QCoro::Task<Json> TradeApiService::deleteConditionalOrder(qint64 userId, QString accountType,
                                                          QString orderId, QString token) const
{
    // A rejected orderId ends in an envelope without a status, which outcomeOf counts as refused.
    return _send(
        QStringLiteral("DELETE"),
        _path(conditionals(_prefix(accountType), "/{}"), {QString::number(userId), orderId}),
        token);
}
