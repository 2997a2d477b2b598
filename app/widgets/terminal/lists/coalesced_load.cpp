#include "widgets/terminal/lists/coalesced_load.h"

#include <QPointer>

CoalescedLoad::CoalescedLoad(Load load, QObject *parent) : QObject(parent), _load(std::move(load))
{
}

QCoro::Task<> CoalescedLoad::request()
{
    if (_running) {
        _again = true;
        co_return;
    }
    _running = true;
    QPointer<CoalescedLoad> self(this);
    try {
        do {
            _again = false;
            co_await _load();
            if (!self)
                co_return; // the list went away with its owner
        } while (_again);
    } catch (...) {
        if (self)
            _running = false;
        throw;
    }
    _running = false;
}
