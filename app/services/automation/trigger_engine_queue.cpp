// The fire queue: due orders are placed one after another, each at most once, under the daily
// limit, after the confirmation when one is asked for, and only on the account that owns them.
#include "services/automation/trigger_engine.h"

#include "base/diagnostics.h"
#include "services/trade/order_lookup.h"

#include <QPointer>

#include <exception>

namespace {

const QString kNotLoggedIn = QStringLiteral("not_logged_in");
// A placement whose answer was lost and that the account's orders do not hold.
const QString kNotPlaced = QStringLiteral("order_failed");
// A mark without known ids: how far an order's creation time may lie before the placement was
// sent (clocks differ).
constexpr qint64 kClockSlack = 120;

void queueDebug(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("TriggerEngine"), text);
}

OrderShape shapeOf(const ConditionalOrder &order)
{
    OrderShape shape;
    shape.symbol = order.symbol;
    shape.side = order.side;
    shape.orderType = order.orderType;
    shape.lots = order.lots;
    if (order.orderType != QLatin1String("market"))
        shape.price = order.limitPrice;
    return shape;
}

// An order of the account, listed under `listed`, that the placement of `order` made: the id of
// the one found, or none.
std::optional<QString> madeByPlacement(const Json &listed, const ConditionalOrder &order,
                                       const TriggerJournal::Mark &mark)
{
    if (!listed.is_array())
        return std::nullopt;
    if (mark.known) {
        // Listed before the placement went out: another login's order, or an older one.
        OrderAsk ask;
        ask.order = shapeOf(order);
        ask.known = mark.known;
        const OrderCheck check = OrderLookup::match(ask, listed);
        if (check.found != OrderCheck::Found::done)
            return std::nullopt;
        return check.orderId;
    }
    // A mark of an older journal holds no ids: an order made well before it went out is
    // someone else's.
    for (const Json &placed : listed) {
        if (!OrderMatch::matches(placed, shapeOf(order)))
            continue;
        using namespace OrderFields;
        try {
            const QDateTime at = QDateTime::fromString(
                text(placed, "created_at").value_or(QString()), Qt::ISODateWithMs);
            if (!at.isValid() || at.toSecsSinceEpoch() >= mark.sentEpoch - kClockSlack)
                return text(placed, "id").value_or(QString());
        } catch (const std::exception &) {
        }
    }
    return std::nullopt;
}

} // namespace

QString TriggerEngine::_dayKey(qint64 epochSecond)
{
    const QDate day = QDateTime::fromSecsSinceEpoch(epochSecond).toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

int TriggerEngine::dailyFiredCount(qint64 epochSecond) const
{
    return _firedPerDay.value(_dayKey(epochSecond), 0);
}

void TriggerEngine::_enqueueFire(const ConditionalOrder &order, qint64 now)
{
    _queue << order.id;
    if (_pumping)
        return;
    _pumping = true;
    _pump(now); // runs up to its first wait; its frame ends by itself
}

void TriggerEngine::_drainForWantOfAccount()
{
    const QStringList ids = _queue;
    _queue.clear();
    for (ConditionalOrder &order : _orders)
        if (ids.contains(order.id) && order.status == TriggerStatus::fired &&
            !_journal.has(order.id, TriggerJournal::Step::place))
            order.status = TriggerStatus::armed;
    _changed();
}

void TriggerEngine::_limitReached(int index)
{
    for (ConditionalOrder &order : _orders)
        if (order.status == TriggerStatus::armed)
            order.status = TriggerStatus::disabled;
    _orders[index].status = TriggerStatus::disabled;
    const ConditionalOrder stopped = _orders.at(index);
    if (onFired)
        onFired(stopped, false, QStringLiteral("daily_limit"));
    save();
    if (onChanged)
        onChanged();
}

QCoro::Task<> TriggerEngine::_pump(qint64 now)
{
    QPointer<TriggerEngine> self(this);
    try {
        while (!_queue.isEmpty()) {
            if (!hasAccount()) {
                _drainForWantOfAccount();
                break;
            }
            const QString id = _queue.takeFirst();
            const int index = _indexOf(id);
            if (index < 0)
                continue;
            if (dailyLimit > 0 && dailyFiredCount(now) >= dailyLimit) {
                _limitReached(index);
                continue;
            }
            // An order left behind by a switch of login is not even offered to the new account.
            if (_orders.at(index).status != TriggerStatus::armed ||
                _orders.at(index).ownerAccount != accountNumber)
                continue;
            if (_orders.at(index).cloudSynced) {
                _changed(); // the service fires it
                continue;
            }
            if (_journal.has(id, TriggerJournal::Step::create) || _sending.contains(id)) {
                // The service may hold it: fired here only once it is known not to.
                const bool local = co_await _knownLocal(id);
                if (!self)
                    co_return;
                if (!local)
                    continue;
            }
            const int due = _indexOf(id);
            if (due < 0 || _orders.at(due).status != TriggerStatus::armed ||
                _orders.at(due).cloudSynced || _orders.at(due).ownerAccount != accountNumber)
                continue;
            _orders[due].status = TriggerStatus::fired;
            _changed();
            if (ConfirmHook confirm = confirmFire) {
                const bool yes = co_await confirm(_orders.at(due));
                if (!self)
                    co_return;
                if (!yes) {
                    const int current = _indexOf(id);
                    if (current >= 0 && _orders.at(current).status == TriggerStatus::fired)
                        _orders[current].status = TriggerStatus::armed;
                    _changed();
                    continue;
                }
            }
            if (!co_await _place(id))
                co_return;
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        Diagnostics::debugLine(QStringLiteral("TriggerEngine"),
                               QStringLiteral("fire failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        if (!self)
            co_return;
        Diagnostics::debugLine(QStringLiteral("TriggerEngine"), QStringLiteral("fire failed"));
    }
    // A hook that raised leaves the rest of the queue for the next enqueue to run.
    _pumping = false;
}

QCoro::Task<bool> TriggerEngine::_place(QString id)
{
    // Looked up again: the order may have been deleted, changed or left behind by a switch of
    // login while the confirmation was open.
    const int index = _indexOf(id);
    if (index < 0 || _orders.at(index).status != TriggerStatus::fired)
        co_return true;
    const ConditionalOrder order = _orders.at(index);
    if (!hasAccount()) {
        _recordPlacement(id, order, kNotLoggedIn);
        co_return true;
    }
    if (order.ownerAccount != accountNumber) {
        _orders[index].status = TriggerStatus::armed;
        _changed();
        co_return true;
    }
    ExecuteHook execute = executeOrder;
    if (!execute) {
        _orders[index].status = TriggerStatus::armed;
        co_return true;
    }
    QPointer<TriggerEngine> self(this);
    TriggerJournal::Mark mark = _markFor(TriggerJournal::Step::place, order);
    if (KnownIdsHook readKnown = knownOrderIds) {
        try {
            mark.known = co_await readKnown();
        } catch (const std::exception &) {
        }
        if (!self)
            co_return false;
        const int current = _indexOf(id);
        if (current < 0 || _orders.at(current).status != TriggerStatus::fired)
            co_return true;
        if (!hasAccount() || _orders.at(current).ownerAccount != accountNumber) {
            _orders[current].status = TriggerStatus::armed;
            _changed();
            co_return true;
        }
        if (!mark.known) {
            // Unsent: its look-up could not tell it from an order listed before it.
            queueDebug(QStringLiteral("the account's orders could not be read, not sent: ") +
                       order.label());
            _recordPlacement(id, order, kNotPlaced);
            co_return true;
        }
    }
    // On disk before the request: a crash from here on leaves the order fired, to be looked up.
    _journal.mark(id, mark);
    _sending.insert(id);
    std::optional<QString> error;
    try {
        error = co_await execute(order);
    } catch (...) {
        if (self)
            _sending.remove(id);
        throw;
    }
    if (!self)
        co_return false;
    _sending.remove(id);
    if (error == noReply()) {
        queueDebug(QStringLiteral("placement unanswered, looking it up: ") + order.label());
        co_await _lookUpPlacement(id);
        co_return bool(self);
    }
    _recordPlacement(id, order, error);
    co_return true;
}

TriggerJournal::Mark TriggerEngine::_markFor(TriggerJournal::Step step,
                                             const ConditionalOrder &order, qint64 userId,
                                             const QString &accountType) const
{
    TriggerJournal::Mark mark;
    mark.step = step;
    mark.sentEpoch = nowEpoch();
    mark.account = order.ownerAccount.value_or(accountNumber.value_or(QString()));
    mark.userId = userId;
    mark.accountType = accountType;
    return mark;
}

QCoro::Task<> TriggerEngine::_lookUpPlacement(QString id)
{
    const std::optional<TriggerJournal::Mark> mark = _journal.find(id);
    const int index = _indexOf(id);
    AccountOrdersHook hook = accountOrders;
    if (!hook || !mark || mark->step != TriggerJournal::Step::place || index < 0 ||
        _sending.contains(id) || _orders.at(index).status != TriggerStatus::fired ||
        !hasAccount() || mark->account != *accountNumber)
        co_return;
    const QString account = *accountNumber;
    QPointer<TriggerEngine> self(this);
    std::optional<Json> placed;
    try {
        placed = co_await hook();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        queueDebug(QStringLiteral("placement look-up failed: ") + QString::fromUtf8(error.what()));
    }
    if (!self || accountNumber != account)
        co_return; // another account's orders say nothing of this one
    const int current = _indexOf(id);
    if (current < 0 || _orders.at(current).status != TriggerStatus::fired ||
        !_journal.has(id, TriggerJournal::Step::place))
        co_return;
    const ConditionalOrder order = _orders.at(current);
    if (!placed || !placed->is_array()) {
        // Still unknown: it stays fired and is looked up again.
        if (!_unchecked.contains(id) && onPlacementUnchecked) {
            _unchecked.insert(id);
            onPlacementUnchecked(order);
        }
        co_return;
    }
    _unchecked.remove(id);
    const std::optional<QString> made = madeByPlacement(*placed, order, *mark);
    if (made)
        OrderLookup::claim(*made); // not taken for another placement's
    _recordPlacement(id, order, made ? std::nullopt : std::optional<QString>(kNotPlaced));
}

QCoro::Task<bool> TriggerEngine::_knownLocal(QString id)
{
    if (_sending.contains(id))
        co_return false; // its hand-over is under way
    const std::optional<TriggerJournal::Mark> mark = _journal.find(id);
    if (!mark || mark->step != TriggerJournal::Step::create)
        co_return true;
    if (!hasAccount() || mark->account != *accountNumber)
        co_return false;
    QPointer<TriggerEngine> self(this);
    co_await syncFromCloud(mark->userId, mark->accountType);
    if (!self)
        co_return false;
    const int index = _indexOf(id);
    co_return index >= 0 && !_orders.at(index).cloudSynced &&
        !_journal.has(id, TriggerJournal::Step::create);
}

QCoro::Task<> TriggerEngine::_settlePlacements(QString account)
{
    QPointer<TriggerEngine> self(this);
    for (const QString &id : _journal.ids()) {
        if (!self || accountNumber != account)
            co_return;
        const std::optional<TriggerJournal::Mark> mark = _journal.find(id);
        if (mark && mark->step == TriggerJournal::Step::place && mark->account == account)
            co_await _lookUpPlacement(id);
    }
}

void TriggerEngine::_recordPlacement(const QString &id, const ConditionalOrder &sent,
                                     const std::optional<QString> &error)
{
    const qint64 firedAt = nowEpoch();
    ConditionalOrder result = sent;
    result.firedEpoch = firedAt;
    if (error) {
        result.status = TriggerStatus::armed;
        result.lastError = error;
    } else {
        result.status = TriggerStatus::done;
        _firedPerDay[_dayKey(firedAt)] += 1;
    }
    // An order deleted during its placement is not stored again.
    const int index = _indexOf(id);
    if (index >= 0) {
        ConditionalOrder &stored = _orders[index];
        stored.status = result.status;
        stored.firedEpoch = result.firedEpoch;
        if (error)
            stored.lastError = error;
    }
    if (onFired)
        onFired(result, !error, error);
    save();
    _journal.clear(id); // the outcome is stored
    if (onChanged)
        onChanged();
}
