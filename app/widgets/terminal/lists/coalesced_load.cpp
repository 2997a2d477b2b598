/*
 * Runs the loads in one loop: the first `request()` becomes the loop, and later ones only set
 * `_again` for it.
 */
#include "widgets/terminal/lists/coalesced_load.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

CoalescedLoad::CoalescedLoad(Load load, QObject *parent) : QObject(parent), _load(std::move(load))
{
}

QCoro::Task<> CoalescedLoad::_waitOutWindow()
{
    if (!_lastStart.isValid())
        co_return;
    const auto left = window - std::chrono::milliseconds(_lastStart.elapsed());
    if (left.count() <= 0)
        co_return;
    // A coarse timer may fire a little early, and the window is a bound.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(left);
    co_await timer;
}

QCoro::Task<> CoalescedLoad::request()
{
    if (_running) {
        _again = true;
        co_return;
    }
    _running = true;
    _again = true;
    QPointer<CoalescedLoad> self(this);
    try {
        while (_again) {
            co_await _waitOutWindow();
            if (!self)
                co_return; // the list went away with its owner
            // Cleared after the wait, so asks made during it are met by this load; an ask made
            // while the load runs sets it again and brings another round.
            _again = false;
            _lastStart.start();
            co_await _load();
            if (!self)
                co_return;
        }
    } catch (...) {
        // If `_running` stayed set after a throw, later requests would only mark `_again` and
        // nothing would load.
        if (self)
            _running = false;
        throw;
    }
    _running = false;
}
