// The fire queue: due orders are placed one after another, each at most once, under the daily
// limit, after the confirmation when one is asked for, and only on the account that owns them.
#include "services/automation/trigger_engine.h"

#include "base/diagnostics.h"

#include <QPointer>

#include <exception>

namespace {
const QString kNotLoggedIn = QStringLiteral("not_logged_in");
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
        if (ids.contains(order.id) && order.status == TriggerStatus::fired)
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
            _orders[index].status = TriggerStatus::fired;
            _changed();
            if (ConfirmHook confirm = confirmFire) {
                const bool yes = co_await confirm(_orders.at(index));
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
    const std::optional<QString> error = co_await execute(order);
    if (!self)
        co_return false;
    _recordPlacement(id, order, error);
    co_return true;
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
    if (onChanged)
        onChanged();
}
