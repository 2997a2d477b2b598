/*
 * Settles on the first of emission, time-out or the sender's destruction, and frees itself once
 * both sides are done.
 */
#include "services/desktop/signal_deadline.h"

SignalDeadline::SignalDeadline(QObject *sender, std::chrono::milliseconds limit)
{
    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { _settle(false); });
    QObject::connect(sender, &QObject::destroyed, this, [this] { _senderDone(false); });
    _timer.start(limit);
}

void SignalDeadline::_settle(bool fired)
{
    // The first outcome stands; a late emission changes nothing.
    if (_settled)
        return;
    _settled = true;
    _fired = fired;
    _timer.stop();
    emit settled();
}

void SignalDeadline::_senderDone(bool fired)
{
    _senderFinished = true;
    _settle(fired);
    _releaseWhenDone();
}

void SignalDeadline::_waiterDone()
{
    _waiterFinished = true;
    _releaseWhenDone();
}

void SignalDeadline::_releaseWhenDone()
{
    // After a time-out the sender is still pending, so the guard stays. deleteLater, because its
    // own slots may be running.
    if (_senderFinished && _waiterFinished)
        deleteLater();
}
