/*
 * Connects a GridEngine to the login, the trading service and the terminal journal. installHooks
 * fills the engine's callbacks; those that reach the service read the login when called, so a
 * token renewed later is picked up. Replies are reduced to an outcome in which a request that
 * threw is unknown, not refused, because the service may have acted on it. wireGridEngine loads
 * the sessions and sets the account before it installs the hooks and starts polling.
 * gridOnAuthChanged repeats the steps that depend on the account when the login changes.
 */
#include "services/automation/grid_wiring.h"

#include "services/account/terminal_log_bridge.h"
#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"
#include "services/trade/zoln_symbols.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>

namespace grid_wiring {

namespace {

// Login, session and layer are copies, because the coroutine runs on after the hook that started
// it has returned. With refused from the first check nothing was sent; after an exception the
// outcome is unknown, and the engine has to look for the order before it places another.
QCoro::Task<GridPlacementAnswer> placeThrough(const TradeApiService *api, LoginSnapshot login,
                                              GridSession session, GridLayer layer)
{
    GridPlacementAnswer answer;
    // An order goes out only for the account that owns the session.
    if (!login.canTrade() || session.ownerAccount != login.accountNumber) {
        answer.outcome = ServiceOutcome::refused;
        answer.error = QStringLiteral("not_logged_in");
        co_return answer;
    }
    try {
        const Json envelope =
            co_await api->createOrder(orderBody(login, session, layer), login.token);
        answer = placementAnswer(envelope);
    } catch (const std::exception &error) {
        answer.outcome = ServiceOutcome::unknown; // it may have gone out
        answer.error = QString::fromUtf8(error.what());
    }
    co_return answer;
}

// Awaits a cancel or close that the caller has already started. An exception is turned into an
// outcome here, so it does not travel on into the engine; `orderId` serves only the debug line.
QCoro::Task<ServiceOutcome> outcomeOf(QCoro::Task<Json> request, QString orderId)
{
    try {
        co_return TradeApiService::outcomeOf(co_await std::move(request));
    } catch (const std::exception &error) {
        qDebug().noquote() << "[GridEngine] order " + orderId +
                                  " in doubt: " + QString::fromUtf8(error.what());
        co_return ServiceOutcome::unknown; // it may have gone out before the failure
    }
}

// Wraps the plain answer in a task, since both returns of a hook's lambda must have the same type.
QCoro::Task<ServiceOutcome> refused()
{
    co_return ServiceOutcome::refused;
}

// Orders that could not be read are not "no orders": the engine must not take them for that.
QCoro::Task<Json> ordersThrough(QCoro::Task<Json> request, QPointer<GridEngine> engine,
                                QString account)
{
    const Json envelope = co_await std::move(request);
    // The exception is caught by the engine's polling and refreshing, which then leave the layers
    // as they are. Returning an empty list instead would look like a successful read.
    if (TradeApiService::outcomeOf(envelope) != ServiceOutcome::done)
        throw std::runtime_error(
            "orders not read: " +
            JsonText::toStd(envelope.is_object() ? JsonText::textOf(envelope.value("error", Json()))
                                                 : QString()));
    Json orders = ordersOf(envelope);
    // The engine may be gone when the answer arrives. `account` was taken when the request was
    // made, so the list is noted under its own account even if the login has changed since.
    if (engine)
        engine->noteListed(account, orders);
    co_return orders;
}

QCoro::Task<Json> noOrders()
{
    co_return Json::array();
}

// Shared by all wirings, so that a later one can cut the connection an earlier one made. Before
// the first wiring it holds an invalid connection, for which disconnect merely returns false.
QMetaObject::Connection &journalConnection()
{
    static QMetaObject::Connection connection;
    return connection;
}

} // namespace

Json orderBody(const LoginSnapshot &login, const GridSession &session, const GridLayer &layer)
{
    Json body{{"user_id", login.userId.value_or(0)},
              {"account_type", JsonText::toStd(login.wireAccountType())},
              {"symbol", JsonText::toStd(session.symbol)},
              {"side", JsonText::toStd(layer.side)},
              {"order_type", "limit"},
              {"lots", session.lots},
              {"price", layer.price},
              {"leverage", 100}};
    // A limit that is unset or not above zero is left out of the body, not sent as 0.
    if (layer.takeProfit && *layer.takeProfit > 0)
        body["take_profit"] = *layer.takeProfit;
    if (layer.stopLoss && *layer.stopLoss > 0)
        body["stop_loss"] = *layer.stopLoss;
    return body;
}

GridPlacementAnswer placementAnswer(const Json &envelope)
{
    GridPlacementAnswer answer;
    // A server error or an answer that never came whole leaves it unknown: the service may hold
    // the order.
    answer.outcome = TradeApiService::outcomeOf(envelope);
    if (answer.outcome == ServiceOutcome::done) {
        if (const auto data = envelope.find("data"); data != envelope.end() && data->is_object()) {
            answer.orderId = GridJson::text(*data, "id");
            // An empty id must not be stored as an order id: orderWithId gives an order without an
            // id the empty text, and the two would match. The outcome stays done, so an accepted
            // order can come back without an id.
            if (answer.orderId && answer.orderId->isEmpty())
                answer.orderId.reset();
            answer.orderNumber = GridJson::text(*data, "order_number");
        }
        return answer;
    }
    answer.error = QStringLiteral("order_failed");
    // The first text found wins, so "message" goes before "error"; with neither, or an envelope
    // that is not a map, "order_failed" remains.
    for (const char *key : {"message", "error"})
        if (const auto text = envelope.is_object() ? GridJson::text(envelope, key) : std::nullopt) {
            answer.error = *text;
            break;
        }
    return answer;
}

// Takes the orders from `data` itself when it is a list, or from `data.orders`. Elements that are
// not maps are dropped, which matters because orderWithId throws on them. Any other shape gives an
// empty list, so the caller has to check the outcome first.
Json ordersOf(const Json &envelope)
{
    Json orders = Json::array();
    if (!envelope.is_object() || !envelope.contains("data"))
        return orders;
    const Json &data = envelope.at("data");
    const Json *list = data.is_array() ? &data : nullptr;
    if (data.is_object() && data.contains("orders") && data.at("orders").is_array())
        list = &data.at("orders");
    if (list)
        for (const Json &order : *list)
            if (order.is_object())
                orders.push_back(order);
    return orders;
}

QString journalLine(const GridEvent &event)
{
    const auto T = [](const QString &key) { return LanguageService::tt(key); };
    // The value is the price, else the count, else the end time in local time. A stop fired at
    // 1.07950 on a line of 1.08000 gives the event text, the symbol, "1.07950" and then the line
    // text with "1.08000" in brackets. An `until` of 0, which expireSession sends when no end is
    // set, leaves the value empty.
    QString value =
        event.data.value(QStringLiteral("price"), event.data.value(QStringLiteral("count")));
    if (value.isEmpty() && event.data.contains(QStringLiteral("until"))) {
        bool ok = false;
        const qint64 until = event.data.value(QStringLiteral("until")).toLongLong(&ok);
        if (ok && until > 0)
            value = QDateTime::fromSecsSinceEpoch(until).toString(QStringLiteral("MM-dd HH:mm"));
    }
    QString line = T(event.type) + QLatin1Char(' ') + event.symbol + QLatin1Char(' ') + value;
    if (event.data.contains(QStringLiteral("line")))
        line += QStringLiteral(" (") + T(QStringLiteral("grid_stop_line")) + QLatin1Char(' ') +
                event.data.value(QStringLiteral("line")) + QLatin1Char(')');
    if (event.data.contains(QStringLiteral("refused")))
        line += QStringLiteral(" (") + T(QStringLiteral("grid_refused")) + QLatin1Char(' ') +
                event.data.value(QStringLiteral("refused")) + QLatin1Char(')');
    return line;
}

void installHooks(GridEngine &engine, LoginSource login, const TradeApiService &api)
{
    // The hooks keep this bare pointer, so `api` must live as long as they can be called.
    const TradeApiService *client = &api;
    engine.contractSizeOf = [](QString symbol) -> std::optional<double> {
        const auto row = ZolnSymbols::find(symbol);
        return row ? row->contractSize : 100000.0;
    };
    engine.placeOrder = [login, client](GridSession session, GridLayer layer) {
        return placeThrough(client, login(), std::move(session), std::move(layer));
    };
    engine.cancelOrder = [login, client](QString orderId) {
        // Read once per call, so that the token checked, the token sent and the account type
        // belong to the same login.
        const LoginSnapshot now = login();
        if (now.token.isEmpty())
            return refused();
        return outcomeOf(client->cancelOrder(orderId, now.wireAccountType(), now.token), orderId);
    };
    engine.closePosition = [login, client](QString orderId) {
        const LoginSnapshot now = login();
        if (now.token.isEmpty())
            return refused();
        return outcomeOf(client->closeOrder(orderId, now.wireAccountType(), now.token), orderId);
    };
    // The hook is stored in the very engine it reports to, and an answer may come after that
    // engine is gone; the QPointer then reads as null.
    engine.fetchOrders = [login, client, listener = QPointer<GridEngine>(&engine)]() {
        const LoginSnapshot now = login();
        if (!now.userId || now.token.isEmpty())
            return noOrders();
        return ordersThrough(client->getOrders(*now.userId, now.wireAccountType(), now.token),
                             listener, now.accountNumber);
    };
    engine.cloudContext = [login]() -> std::optional<GridEngine::CloudContext> {
        const LoginSnapshot now = login();
        if (!now.isLoggedIn || !now.userId)
            return std::nullopt;
        return GridEngine::CloudContext{*now.userId, now.wireAccountType()};
    };
    // User and account type are handed in by the engine, while the token is the one valid when the
    // call is made. This holds for the cloud hooks below too.
    engine.cloudCreate = [login, client](qint64 userId, QString type, Json body) {
        return client->createGridOrder(userId, type, std::move(body), login().token);
    };
    engine.cloudList = [login, client](qint64 userId, QString type) {
        return client->listGridOrders(userId, type, login().token);
    };
    engine.cloudHistory = [login, client](qint64 userId, QString type) {
        return client->listGridOrderHistory(userId, type, login().token);
    };
    engine.cloudUpdate = [login, client](qint64 userId, QString type, QString id, Json body) {
        return client->updateGridOrder(userId, type, id, std::move(body), login().token);
    };
    engine.cloudDelete = [login, client](qint64 userId, QString type, QString id) {
        return client->deleteGridOrder(userId, type, id, login().token);
    };
    engine.cloudEvents = [login, client](qint64 userId, QString type, QString id, qint64 since,
                                         int limit) {
        // The hook receives `since` before `limit`, but the client takes `limit` first. Both are
        // integers, so a swap would compile unnoticed.
        return client->gridOrderEvents(userId, type, id, limit, since, login().token);
    };
}

void wireGridEngine(GridEngine &engine, LoginSource login, const TradeApiService &api)
{
    // The order matters: the sessions and the account must be in place, and the hooks installed,
    // before the look-up of earlier placements has anything to work on.
    engine.load();
    const LoginSnapshot now = login();
    engine.setAccountNumber(now.isLoggedIn ? std::optional<QString>(now.accountNumber)
                                           : std::nullopt);
    // `login` is moved away here and must not be called further down.
    installHooks(engine, std::move(login), api);
    engine.lookUpPlacements(); // not awaited: orders sent before the last run ended
    // One journal line per event, however often the engine is wired.
    QObject::disconnect(journalConnection());
    journalConnection() =
        QObject::connect(&engine, &GridEngine::events, &engine, [](const GridEvent &event) {
            TerminalLogBridge::add(journalLine(event));
        });
    engine.ensurePolling();
    // A login restored and confirmed before the wiring ran is a sign-in the login listener,
    // added after the wiring, never hears of: it starts the hosted sessions' watching here.
    if (engine.hasAccount()) {
        engine.syncFromCloud(); // not awaited
        engine.ensureEventWatching();
    }
}

void wireGridEngine(LoginSource login)
{
    wireGridEngine(GridEngine::instance(), std::move(login), TradeApiService::instance());
}

void gridOnAuthChanged(GridEngine &engine, std::optional<QString> accountNumber)
{
    // An empty account number counts as signed out, so it takes the logout path below.
    if (accountNumber && accountNumber->isEmpty())
        accountNumber.reset();
    // Set before the polling and the look-ups start, so that they begin with the new account.
    engine.setAccountNumber(accountNumber);
    if (!accountNumber) {
        engine.onLogout();
        return;
    }
    engine.lookUpPlacements(); // not awaited, as the two below
    engine.ensurePolling();
    engine.syncFromCloud();
    engine.ensureEventWatching();
}

void gridOnAuthChanged(std::optional<QString> accountNumber)
{
    gridOnAuthChanged(GridEngine::instance(), std::move(accountNumber));
}

} // namespace grid_wiring
