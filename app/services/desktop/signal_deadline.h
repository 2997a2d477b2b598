// Waits for one emission of a signal for at most a given time. QCoro's own time-out overload
// frees its waiter when the time-out wins, and an emission that comes later then reaches freed
// memory. Here a guard takes both outcomes and lives on until the waiter has been told and the
// sender has emitted or is gone.
#pragma once

#include <QObject>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>

class SignalDeadline : public QObject {
    Q_OBJECT
public:
    // True when `signal` of `sender` came within `limit`. The wait is set up before this
    // returns its task, so the sender may be started after the call.
    template <typename Sender, typename Signal>
    static QCoro::Task<bool> wait(Sender *sender, Signal signal, std::chrono::milliseconds limit)
    {
        auto *deadline = new SignalDeadline(sender, limit);
        QObject::connect(sender, signal, deadline, [deadline] { deadline->_senderDone(true); });
        if (!deadline->_settled)
            co_await qCoro(deadline, &SignalDeadline::settled);
        const bool fired = deadline->_fired;
        deadline->_waiterDone();
        co_return fired;
    }

signals:
    void settled();

private:
    SignalDeadline(QObject *sender, std::chrono::milliseconds limit);
    void _settle(bool fired);
    void _senderDone(bool fired);
    void _waiterDone();
    void _releaseWhenDone();

    QTimer _timer;
    bool _settled = false;
    bool _fired = false;
    bool _senderFinished = false;
    bool _waiterFinished = false;
};
