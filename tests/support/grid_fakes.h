// Helpers of the grid engine's tests: waiting for an operation with a deadline, hooks that
// answer from memory (what was placed, cancelled and closed, the orders the next fetch answers,
// and refusals on request), and the band and login the tests on the service double trade with.
#pragma once

#include "services/automation/grid_engine.h"
#include "services/automation/grid_wiring.h"

#include "async_wait.h"
#include "grid_bands.h"

#include <QList>
#include <QStringList>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>

// The operation's result; the test program stops when it does not end within 15 s.
template <typename T> T waited(QCoro::Task<T> task)
{
    auto result = waitWithin(std::move(task), 15000);
    if (!result)
        qFatal("a grid operation did not end in time");
    return std::move(*result);
}

inline QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

inline void finish(QCoro::Task<> task)
{
    waited(completed(std::move(task)));
}

struct FakeTrading {
    struct Placed {
        GridSession session;
        GridLayer layer;
        QString orderId;
    };
    QList<Placed> placed;
    QStringList cancelled;
    QStringList closed;
    Json orders = Json::array();
    bool refuseCancel = false;
    bool refuseClose = false;
    bool refusePlace = false;
    bool failFetch = false;
    bool failActs = false; // cancels and closes raise, as a request lost on its way does
    int placeDelayMs = 0;
    std::function<void(int call)> duringPlace; // runs while a placement is on its way
    int nextId = 100;

    void install(GridEngine &engine)
    {
        engine.placeOrder = [this](GridSession session, GridLayer layer) {
            return place(this, std::move(session), std::move(layer));
        };
        engine.cancelOrder = [this](QString id) { return act(this, id, false); };
        engine.closePosition = [this](QString id) { return act(this, id, true); };
        engine.fetchOrders = [this]() { return fetch(this); };
    }

    // An order map as the trade API lists it.
    void report(const QString &id, const char *status, Json profit = nullptr,
                Json openPrice = nullptr)
    {
        Json order{{"id", id.toStdString()}, {"status", status}};
        if (!profit.is_null())
            order["profit"] = profit;
        if (!openPrice.is_null())
            order["open_price"] = openPrice;
        orders.push_back(order);
    }

private:
    static QCoro::Task<GridPlacementAnswer> place(FakeTrading *self, GridSession session,
                                                  GridLayer layer)
    {
        const int call = int(self->placed.size()) + 1;
        if (self->duringPlace)
            self->duringPlace(call);
        if (self->placeDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(self->placeDelayMs));
        GridPlacementAnswer answer;
        if (self->refusePlace) {
            answer.outcome = ServiceOutcome::refused;
            answer.error = QStringLiteral("insufficient margin");
            co_return answer;
        }
        const QString id = QString::number(self->nextId++);
        self->placed.append({session, layer, id});
        answer.outcome = ServiceOutcome::done;
        answer.orderId = id;
        answer.orderNumber = QStringLiteral("ZD") + id;
        co_return answer;
    }
    static QCoro::Task<ServiceOutcome> act(FakeTrading *self, QString id, bool close)
    {
        if (self->failActs)
            throw std::runtime_error("connection reset");
        if (close ? self->refuseClose : self->refuseCancel)
            co_return ServiceOutcome::refused;
        (close ? self->closed : self->cancelled).append(id);
        co_return ServiceOutcome::done;
    }
    static QCoro::Task<Json> fetch(FakeTrading *self)
    {
        if (self->failFetch)
            throw std::runtime_error("connection refused");
        const Json answer = self->orders; // co_return would move from a member
        co_return answer;
    }
};

// Four buy layers 1.0950 … 1.0980 under a bid of 1.1000, take profit one step up.
inline GridSession buyBand()
{
    return fourBuyLayers(1.0950, 1.0980, 0.0010, 1.0900);
}

// The double's trader (user 1001) signed in on `accountNumber`.
inline LoginSnapshot doubleTraderLogin(const QString &token, const char *accountNumber, bool demo)
{
    LoginSnapshot login;
    login.isLoggedIn = true;
    login.userId = 1001;
    login.token = token;
    login.accountNumber = QString::fromLatin1(accountNumber);
    login.isDemo = demo;
    return login;
}
