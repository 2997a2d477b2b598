// The look-up of a position or pending-order action whose answer did not come whole: the account's
// orders are read until they tell what the service did, while the action keeps its order's mark,
// so that the same close or cancel cannot go out again meanwhile.
#pragma once

#include "services/trade/order_lookup.h"
#include "widgets/terminal/records/terminal_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

struct OutcomeCheck {
    QPointer<QWidget> view;                   // shows the notices; hidden or gone, the check ends
    std::function<void(const QString &)> log; // the journal adder
    Translate t;
    QString what; // names the action in the journal: "Close EURUSD 0.2"

    // Between two looks that could not read the orders; tests shorten it.
    static inline std::chrono::milliseconds retryInterval{5000};
};

// One look at what the service did: not known while the orders cannot be read.
using OrderLook = std::function<QCoro::Task<OrderCheck>()>;

// "checking" in the journal and a notice, then looks until the outcome is known: done or not
// done; not known only when the view went away first. The first look that cannot read the orders
// writes "could not be checked" in the journal; each one shows it.
QCoro::Task<OrderCheck> checkUntilKnown(OutcomeCheck check, OrderLook look);
// The same, each look reading the account's orders (`TradeApiService::checkOrder`).
QCoro::Task<OrderCheck> checkUntilKnown(OutcomeCheck check, OrderAsk ask, qint64 userId,
                                        QString accountType, QString token);
