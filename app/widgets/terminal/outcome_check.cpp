/*
 * Repeats a look at the account's orders until the outcome of an action is known, reporting
 * progress through notices and the journal. The overload that takes an order ask only wraps the
 * service call as a look; the other one runs the loop of look, test and wait.
 */
#include "widgets/terminal/outcome_check.h"

#include "services/trade/trade_api_service.h"
#include "ui/notice.h"

#include <qcoro/qcorotimer.h>

namespace {

// The pointer turns null when the widget is destroyed, so ask again after each co_await.
bool shown(const QPointer<QWidget> &view)
{
    return view && view->isVisible();
}

} // namespace

QCoro::Task<OrderCheck> checkUntilKnown(OutcomeCheck check, OrderAsk ask, qint64 userId,
                                        QString accountType, QString token)
{
    // Named before the wait: GCC 12 destroys a lambda or braced temporary of a co_await's
    // full-expression twice.
    OrderLook look = [=] {
        return TradeApiService::instance().checkOrder(ask, userId, accountType, token);
    };
    co_return co_await checkUntilKnown(std::move(check), std::move(look));
}

QCoro::Task<OrderCheck> checkUntilKnown(OutcomeCheck check, OrderLook look)
{
    const QString checking = check.t(QStringLiteral("outcome_checking"));
    const QString unchecked = check.t(QStringLiteral("outcome_unchecked"));
    check.log(checking + QStringLiteral(": ") + check.what);
    showNotice(check.view, checking, NoticeKind::Plain);
    bool told = false;
    for (;;) {
        OrderCheck found;
        if (look)
            found = co_await look();
        // Tested before the result: a view hidden during the look ends the check even when the
        // outcome was found.
        if (!shown(check.view))
            co_return OrderCheck{};
        if (found.found != OrderCheck::Found::notKnown)
            co_return found;
        if (!told)
            check.log(unchecked + QStringLiteral(": ") + check.what);
        told = true;
        showNotice(check.view, unchecked, NoticeKind::Plain);
        co_await QCoro::sleepFor(OutcomeCheck::retryInterval);
        if (!shown(check.view))
            co_return OrderCheck{};
    }
}
