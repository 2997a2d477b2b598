// Order requests whose outcome is unknown, each looked up in the account's orders until they tell
// what the service did, whichever view sent it and whether or not that view is still open. While
// a create is in doubt, a new order of the same values can be told that one may already stand.
#pragma once

#include "services/account/login_snapshot.h"
#include "services/trade/order_lookup.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// A request whose answer did not come whole, and the login it went out with.
struct OrderDoubt {
    OrderAsk ask;
    qint64 userId = 0;
    QString accountType; // as the service's requests name it: "simulated" or "real"
    QString token;
    QString what; // names the request in the journal: "buy EURUSD 0.10 lots", "Close EURUSD 0.2"

    static OrderDoubt of(OrderAsk ask, const LoginSnapshot &sentWith, QString what);
};

class OrderDoubts : public QObject {
    Q_OBJECT
public:
    static OrderDoubts &shared();

    // Between two looks that could not read the orders; tests shorten it.
    static inline std::chrono::milliseconds retryInterval{5000};

    // "checking" in the journal, then looks until the outcome is done or not done; not known only
    // when the service no longer takes the login it went out with. The first look that cannot
    // read the orders writes "could not be checked" in the journal; `unread` runs after each.
    QCoro::Task<OrderCheck> lookUp(OrderDoubt doubt, std::function<void()> unread = {});

    // A create of the same symbol, side, type and lots as `ask` on that account is in doubt.
    bool holdsLike(const OrderAsk &ask, qint64 userId, const QString &accountType) const;

    // Ends every look-up at its next look, not known, for tests that start the service anew.
    void endAllForTests();

signals:
    void changed(); // a look-up began or ended

private:
    struct Held {
        quint64 id = 0;
        OrderDoubt doubt;
    };
    quint64 _hold(const OrderDoubt &doubt);
    void _release(quint64 id);

    QList<Held> _held;
    quint64 _lastId = 0;
    quint64 _generation = 0;
};
