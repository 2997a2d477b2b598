/*
 * Repeats the look-up of an uncertain order request until there is an outcome, and keeps the
 * request in a shared list meanwhile. lookUp() enters the doubt, asks the service, and then either
 * removes the doubt and returns or sleeps and asks again. holdsLike() searches the same list, and
 * a generation counter lets endAllForTests() stop loops that are suspended.
 */
#include "services/session/order_doubts.h"

#include "services/account/terminal_log_bridge.h"
#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"

#include <qcoro/qcorotimer.h>

namespace {

void journal(const char *key, const QString &what)
{
    TerminalLogBridge::add(
        LanguageService::tt(QString::fromLatin1(key)) + QStringLiteral(": ") + what, false);
}

} // namespace

OrderDoubt OrderDoubt::of(OrderAsk ask, const LoginSnapshot &sentWith, QString what)
{
    OrderDoubt doubt;
    doubt.ask = std::move(ask);
    doubt.userId = sentWith.userId.value_or(0);
    doubt.accountType = sentWith.wireAccountType();
    doubt.token = sentWith.token;
    doubt.what = std::move(what);
    return doubt;
}

OrderDoubts &OrderDoubts::shared()
{
    static OrderDoubts doubts;
    return doubts;
}

quint64 OrderDoubts::_hold(const OrderDoubt &doubt)
{
    // Ids count up from 1 and are not reused, even after endAllForTests(), so two doubts with
    // equal values are still released one by one.
    _held.append({++_lastId, doubt});
    emit changed();
    return _lastId;
}

void OrderDoubts::_release(quint64 id)
{
    _held.removeIf([id](const Held &held) { return held.id == id; });
    emit changed();
}

QCoro::Task<OrderCheck> OrderDoubts::lookUp(OrderDoubt doubt, std::function<void()> unread)
{
    journal("outcome_checking", doubt.what);
    const quint64 id = _hold(doubt);
    const quint64 generation = _generation;
    bool told = false;
    for (;;) {
        const OrderCheck check = co_await TradeApiService::instance().checkOrder(
            doubt.ask, doubt.userId, doubt.accountType, doubt.token);
        // A changed generation means the list has already been cleared, so the loop leaves without
        // a release. The number can move during the request or the sleep, hence a check after
        // both.
        if (generation != _generation)
            co_return OrderCheck{};
        // An ended login stops the loop too, since a retry would send the same stored token again.
        if (check.found != OrderCheck::Found::notKnown || check.loginEnded) {
            _release(id);
            co_return check;
        }
        if (!told)
            journal("outcome_unchecked", doubt.what);
        told = true;
        if (unread)
            unread();
        co_await QCoro::sleepFor(retryInterval);
        if (generation != _generation)
            co_return OrderCheck{};
    }
}

bool OrderDoubts::holdsLike(const OrderAsk &ask, qint64 userId, const QString &accountType) const
{
    // The account type counts as well as the user id: a doubt on "simulated" does not match an
    // order on "real".
    return std::any_of(_held.cbegin(), _held.cend(), [&](const Held &held) {
        return held.doubt.userId == userId && held.doubt.accountType == accountType &&
               held.doubt.ask.sameOrderAs(ask);
    });
}

void OrderDoubts::endAllForTests()
{
    ++_generation;
    _held.clear();
    emit changed();
}
