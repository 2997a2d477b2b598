// The order and position ids that the service has listed for each account. An id listed before
// a create went out is never that create's order: the look-up of an unknown outcome matches only
// ids that were not known when it was sent.
#pragma once

#include "base/json.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

class KnownOrders {
public:
    static KnownOrders &shared();

    // How long a reading of the lists stands for the account's orders before a create.
    static inline std::chrono::milliseconds recentFor{3000};

    // `status` "open", "pending", or empty for a list of every order; `orders` as listed.
    void record(qint64 userId, const QString &accountType, const QString &status,
                const Json &orders);
    // The ids listed so far, when both the open and the pending orders were read within
    // `recentFor`; none otherwise.
    std::optional<QSet<QString>> recent(qint64 userId, const QString &accountType) const;
    // The ids listed so far, however long ago.
    QSet<QString> ids(qint64 userId, const QString &accountType) const;

    // For tests whose service double forgets its orders and numbers them anew.
    void forgetForTests() { _accounts.clear(); }

private:
    struct Account {
        QSet<QString> ids;
        std::optional<std::chrono::steady_clock::time_point> open, pending;
    };
    static QString _key(qint64 userId, const QString &accountType);

    QHash<QString, Account> _accounts;
};
