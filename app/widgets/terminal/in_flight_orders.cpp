/*
 * Keeps a table of taken keys, each with a serial and a deadline, and lends out move-only marks
 * that remove their own entry when destroyed. A mark touches an entry only if both key and serial
 * match. Lapsed entries are not swept, so the queries check the deadline and not mere presence.
 * Marks hold a plain pointer to the table, which must outlive them, and nothing here locks, so
 * calls belong on one thread.
 */
#include "widgets/terminal/in_flight_orders.h"

#include <algorithm>

namespace {

QDeadlineTimer deadlineOf(std::chrono::milliseconds lifetime)
{
    // The default lifetime is zero, which as a plain QDeadlineTimer would have expired at once;
    // here it means no limit.
    return lifetime.count() > 0 ? QDeadlineTimer(lifetime)
                                : QDeadlineTimer(QDeadlineTimer::Forever);
}

QString orderKey(const QString &account, const QString &id)
{
    // The line break keeps account "12" with id "345" apart from account "123" with id "45", and
    // the prefix keeps orders apart from "close_all" keys.
    return QStringLiteral("order\n") + account + QLatin1Char('\n') + id;
}

} // namespace

InFlightOrders &InFlightOrders::shared()
{
    static InFlightOrders marks;
    return marks;
}

InFlightOrders::Mark::Mark(InFlightOrders *marks, QString key, quint64 serial)
    : _marks(marks), _key(std::move(key)), _serial(serial)
{
}

InFlightOrders::Mark::Mark(Mark &&other) noexcept
    : _marks(std::exchange(other._marks, nullptr)), _key(std::move(other._key)),
      _serial(other._serial)
{
}

InFlightOrders::Mark &InFlightOrders::Mark::operator=(Mark &&other) noexcept
{
    if (this != &other) {
        // The old mark is given back only after the right-hand side was evaluated. Assigning a new
        // take of the same key to a mark still holding it therefore ends with an empty mark.
        _release();
        _marks = std::exchange(other._marks, nullptr);
        _key = std::move(other._key);
        _serial = other._serial;
    }
    return *this;
}

InFlightOrders::Mark::~Mark()
{
    _release();
}

void InFlightOrders::Mark::renew(std::chrono::milliseconds lifetime)
{
    if (!_marks)
        return;
    // A mark that has lapsed but was not taken anew still matches, so renewing it makes the key
    // busy again.
    const auto it = _marks->_marks.find(_key);
    if (it != _marks->_marks.end() && it->serial == _serial)
        it->deadline = deadlineOf(lifetime);
}

void InFlightOrders::Mark::_release()
{
    if (!_marks)
        return;
    // A mark that lapsed may have been taken anew by a later action: that one stays.
    const auto it = _marks->_marks.constFind(_key);
    if (it != _marks->_marks.constEnd() && it->serial == _serial)
        _marks->_marks.erase(it);
    _marks = nullptr;
}

InFlightOrders::Mark InFlightOrders::takeOrder(const QString &account, const QString &id,
                                               std::chrono::milliseconds lifetime)
{
    return _take(orderKey(account, id), lifetime);
}

bool InFlightOrders::orderBusy(const QString &account, const QString &id) const
{
    return _busy(orderKey(account, id));
}

InFlightOrders::Mark InFlightOrders::takeCloseAll(const QString &account,
                                                  std::chrono::milliseconds lifetime)
{
    return _take(QStringLiteral("close_all\n") + account, lifetime);
}

InFlightOrders::Mark InFlightOrders::_take(const QString &key, std::chrono::milliseconds lifetime)
{
    if (_busy(key))
        return {};
    const quint64 serial = ++_nextSerial;
    // Replaces a lapsed entry under the same key; the new serial cuts off the mark that held it.
    _marks.insert(key, Entry{serial, deadlineOf(lifetime)});
    return Mark(this, key, serial);
}

bool InFlightOrders::idle() const
{
    return std::none_of(_marks.constBegin(), _marks.constEnd(),
                        [](const Entry &entry) { return !entry.deadline.hasExpired(); });
}

bool InFlightOrders::_busy(const QString &key) const
{
    const auto it = _marks.constFind(key);
    return it != _marks.constEnd() && !it->deadline.hasExpired();
}
