// The double's trading accounts: per user a demo and a real account with balance, equity and
// margin; market orders fill at the simulated mid price, limit and stop orders rest as pending and
// fill when the price crosses theirs; open positions carry profit from the live price and close at
// their stop loss or take profit; closes (whole or part), changes and cancels; the closed-order
// history, the margin preview, the funding records and the user's time zone.
#pragma once

#include "trade_answer.h"

#include <map>
#include <optional>
#include <utility>

class TradingBook {
public:
    explicit TradingBook(MarketLookup market);

    // Accounts and the user's own records.
    TradeAnswer accounts(qint64 userId);
    TradeAnswer funding(qint64 userId);
    TradeAnswer timezone(qint64 userId) const;
    TradeAnswer setTimezone(qint64 userId, const Json &body);

    // Orders. `account` is "demo" or "real"; none (routes without an account prefix) finds an
    // order in either. An order of another user than `userId` is not found.
    TradeAnswer createOrder(const QString &account, const Json &body);
    TradeAnswer orders(qint64 userId, const QString &account, const std::optional<QString> &status);
    TradeAnswer closeOrder(qint64 userId, const std::optional<QString> &account,
                           const QString &orderId, const Json &body);
    TradeAnswer modifyOrder(qint64 userId, const std::optional<QString> &account,
                            const QString &orderId, const Json &body);
    TradeAnswer cancelOrder(qint64 userId, const std::optional<QString> &account,
                            const QString &orderId);
    TradeAnswer previewMargin(const QString &account, const Json &body);
    // One order as the order lists show it, without settling first; none when `userId` has no
    // such order in `account`.
    std::optional<Json> order(qint64 userId, const QString &account, const QString &orderId);

    // Fills the pending orders whose price was crossed, closes positions at their stop loss or
    // take profit and drops expired pending orders. Every answer above runs it first.
    void settle();

    void reset();

private:
    struct Order {
        qint64 id = 0;
        qint64 userId = 0;
        QString account; // "demo" or "real"
        QString orderNumber;
        QString symbol;
        QString side;
        QString orderType;
        QString status; // "pending", "open", "closed" or "cancelled"
        QString timeInForce;
        double lots = 0;
        double price = 0;
        double stopPrice = 0;
        bool stopTriggered = false;
        double openPrice = 0;
        double closePrice = 0;
        double stopLoss = 0;
        double takeProfit = 0;
        double profit = 0; // realised, once closed
        int leverage = 100;
        QString createdAt; // placed; the lists show a filled order at its openedAt
        QString openedAt;
        QString closedAt;
        QString expiryTime;
    };
    struct Account {
        qint64 accountId = 0;
        QString accountNumber;
        double balance = 0;
    };
    using AccountKey = std::pair<qint64, QString>;

    Account &_account(qint64 userId, const QString &account);
    Json _accountMap(qint64 userId, const QString &account);
    Json _orderMap(const Order &order) const;
    // The user's zone name; "Asia/Shanghai" until the user sets one.
    QString _zoneOf(qint64 userId) const;
    double _floatingProfit(const Order &order) const;
    double _marginOf(const Order &order, double price) const;
    double _usedMargin(qint64 userId, const QString &account, const QString &status) const;
    double _equity(qint64 userId, const QString &account);
    std::optional<QString> _levelsError(const QString &side, double reference, double stopLoss,
                                        double takeProfit) const;
    Order *_find(qint64 userId, const std::optional<QString> &account, const QString &orderId);
    void _fill(Order &order, double price);
    // Answers the id of the closed record: the order's own, or a new one for a part.
    qint64 _close(Order &order, double lots, double price);
    qint64 _nextId() { return _lastId++; }

    MarketLookup _market;
    std::map<AccountKey, Account> _accounts;
    std::map<qint64, Order> _orders;
    std::map<qint64, Json> _funding; // user → list of records
    std::map<qint64, QString> _zones;
    qint64 _lastId = 100001;
};
