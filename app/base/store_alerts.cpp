/*
 * Alerts go straight to the current listener or wait in a list, and listen() sends the waiting
 * ones through report() again. A separate set of failing paths decides whether a failed save is
 * reported at all.
 */
#include "base/store_alerts.h"

#include "base/owned_slot.h"

#include <QList>
#include <QSet>

namespace StoreAlerts {

namespace {

// Enough for every store of a profile to fail once before the window exists.
constexpr qsizetype maxHeld = 64;

OwnedSlot<Listener> &listeners()
{
    static OwnedSlot<Listener> slot;
    return slot;
}

QList<Alert> &held()
{
    static QList<Alert> alerts;
    return alerts;
}

QSet<QString> &failingSaves()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

void listen(QObject *owner, Listener listener)
{
    listeners().set(owner, std::move(listener));
    // The listener is set before this, or report() would queue the alerts again; the list is
    // emptied first, so the loop walks its own copy.
    const QList<Alert> waiting = std::exchange(held(), {});
    for (const Alert &alert : waiting)
        report(alert);
}

void stopListening(const QObject *owner)
{
    listeners().clear(owner);
}

void report(const Alert &alert)
{
    if (const auto listener = listeners().get()) {
        (*listener)(alert);
        return;
    }
    // An equal alert is held once, and beyond 64 new ones are dropped, so the oldest survive.
    if (!held().contains(alert) && held().size() < maxHeld)
        held().append(alert);
}

void saveFailed(const QString &path, const QString &error)
{
    if (failingSaves().contains(path))
        return;
    failingSaves().insert(path);
    Alert alert;
    alert.kind = Alert::Kind::SaveFailed;
    alert.path = path;
    alert.error = error;
    report(alert);
}

void saveSucceeded(const QString &path)
{
    failingSaves().remove(path);
}

} // namespace StoreAlerts
