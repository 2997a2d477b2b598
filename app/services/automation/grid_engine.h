// The one grid-trading engine: owns every grid session of every account, places and follows the
// layers' limit orders through hooks for the sessions that run in the terminal, hands sessions
// to the service's own engine and watches those, and publishes what happens as GridEvents.
//
// What it sends is guarded: an operation captures the account that owns its session when it
// starts and places, cancels or closes nothing more once the login changed while it waited. Every
// layer order is marked on disk before it goes out and until its answer is stored; an order whose
// answer never came is looked up on the account before that layer is ordered again.
#pragma once

#include "services/account/terminal_hooks.h"
#include "services/automation/grid_placements.h"
#include "services/automation/grid_session.h"
#include "services/automation/grid_store.h"
#include "services/trade/service_outcome.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Why a session may not start; the message is a localisation key.
class GridStartError : public std::runtime_error {
public:
    explicit GridStartError(const QString &key) : std::runtime_error(key.toStdString()) {}
    QString key() const { return QString::fromStdString(what()); }
};

class GridEngine : public QObject {
    Q_OBJECT
public:
    static GridEngine &instance();
    explicit GridEngine(GridStore store = GridStore(), QObject *parent = nullptr);

    // ---- Hooks (installed by the wiring; a missing hook skips its step) ----
    struct CloudContext {
        qint64 userId = 0;
        QString accountType; // "simulated" or "real"
    };
    // What the service did with the layer's order; unknown when its answer never came whole,
    // which the engine looks up in the account's orders. Raising counts as unknown.
    std::function<QCoro::Task<GridPlacementAnswer>(GridSession, GridLayer)> placeOrder;
    // What the service did: done only when it confirmed; unknown when its answer did not come
    // whole, which the engine looks up in the account's orders. Never raise.
    std::function<QCoro::Task<ServiceOutcome>(QString orderId)> cancelOrder;
    std::function<QCoro::Task<ServiceOutcome>(QString orderId)> closePosition;
    // A list of order maps of the current account; raises when they could not be read, which
    // ends the poll tick.
    std::function<QCoro::Task<Json>()> fetchOrders;
    std::function<std::optional<double>(QString symbol)> contractSizeOf;
    // The service-side calls answer response envelopes.
    std::function<std::optional<CloudContext>()> cloudContext;
    std::function<QCoro::Task<Json>(qint64 userId, QString type, Json body)> cloudCreate;
    std::function<QCoro::Task<Json>(qint64 userId, QString type)> cloudList;
    std::function<QCoro::Task<Json>(qint64 userId, QString type)> cloudHistory;
    std::function<QCoro::Task<Json>(qint64 userId, QString type, QString id, Json body)>
        cloudUpdate;
    std::function<QCoro::Task<Json>(qint64 userId, QString type, QString id)> cloudDelete;
    std::function<QCoro::Task<Json>(qint64 userId, QString type, QString id, qint64 since,
                                    int limit)>
        cloudEvents;
    // Each view that shows hosting failures installs its own; the newest one is in force.
    OwnedSlot<std::function<void(QString message)>> onCloudError;
    // Epoch milliseconds; tests set their own clock.
    std::function<qint64()> clock;

    // ---- Account and sessions ----
    std::optional<QString> accountNumber() const { return _accountNumber; }
    void setAccountNumber(std::optional<QString> account);
    bool hasAccount() const { return _accountNumber && !_accountNumber->isEmpty(); }
    // The account's sessions in store order (adopting those without an owner).
    QList<GridSession> sessions();
    // The first session of any account with that id.
    std::optional<GridSession> byId(const QString &id) const;

    // ---- Store ----
    void load(); // the sessions, and the orders that were on their way when the last run ended
    void save();
    QString storePath() const { return _store.path(); }

    // ---- Orders on their way ----
    // How many of the session's layer orders went out without a stored answer yet.
    qsizetype placementsInFlight(const QString &sessionId) const;
    // The layer's order is in doubt: its placement's answer never came, or a cancel or close of it
    // did not answer whole, and the account's orders have not told yet what the service did.
    bool layerInDoubt(const QString &sessionId, qsizetype index) const;
    // Looks up on the account every order of its sessions whose answer never came: a layer adopts
    // the matching pending order or position, or fails when there is none. Then orders, once, the
    // first layers of a new grid that never went out. Run at every start.
    QCoro::Task<> lookUpPlacements();
    // The account's orders as a read of them answered: an order of a layer's values listed before
    // that layer's order goes out is never the one it made.
    void noteListed(const QString &account, const Json &orders);

    // ---- Validation and start (grid_engine.cpp) ----
    // The localisation key of the first rule that fails, or none.
    static std::optional<QString> validate(const GridSession &session);
    std::optional<QString> validateAgainstMarket(const GridSession &session) const;
    // The next Monday 00:00 in the display time zone, epoch seconds.
    static qint64 weekEndEpoch();
    static qint64 weekEndEpochAt(qint64 nowSecs, int offsetHours);
    static double _roundToDigits(const QString &symbol, double price);
    // The session running, stored and its first orders placed; throws GridStartError.
    QCoro::Task<GridSession> start(GridSession session);

    // ---- Prices and tracking (grid_tracking.cpp) ----
    std::optional<double> lastBid(const QString &symbol) const;
    std::optional<double> lastAsk(const QString &symbol) const;
    // One quote batch of the quote hub; checks the stop lines of the running sessions.
    void onQuotes(const PriceMap &bids, const PriceMap &asks);
    void ensurePolling(); // a fresh 5 s order-state timer
    bool isPolling() const { return _pollTimer.isActive(); }
    QCoro::Task<> _pollOnce();
    void onLogout();

    // ---- User actions (grid_tracking.cpp); ids of sessions the account does not own do nothing
    void setStatus(const QString &id, GridSessionStatus status);
    QCoro::Task<> cancelAll(QString id);
    QCoro::Task<> stopAndCloseAll(QString id);
    QCoro::Task<qint64> retryFailed(QString id);
    // A session the terminal trades is removed only once none of its layers holds a pending
    // order or one in doubt: its pending orders are cancelled first. Answers the orders that keep
    // it (their numbers, else ids, or "#<layer>" for an order on its way); empty when it is gone.
    QCoro::Task<QStringList> remove(QString id);

    // ---- Hosting on the service (grid_hosting.cpp; the sync and events, grid_cloud_sync.cpp) ----
    // A hand-over whose answer never came whole, until the service's grids tell whether it took
    // the session: hosted without a service id, it is traded nowhere meanwhile.
    static bool handOverInDoubt(const GridSession &session)
    {
        return session.hosted && !session.cloudId;
    }
    QCoro::Task<bool> hostToCloud(QString id);
    QCoro::Task<bool> unhostFromCloud(QString id);
    QCoro::Task<> pushCloudStatus(QString id);
    QCoro::Task<> syncFromCloud();
    void ensureEventWatching(); // a fresh 5 s event timer
    void stopEventWatching();   // also forgets the event cursors
    bool isWatchingEvents() const { return _eventTimer.isActive(); }
    QCoro::Task<> pollEventsOnce();
    static GridSessionStatus fromCloudStatus(const QString &status);
    static Json toCloudBody(const GridSession &session);

signals:
    void events(const GridEvent &event);
    // After every change of the sessions or their layers that the engine stored.
    void sessionsChanged();

private:
    using SessionPtr = std::shared_ptr<GridSession>;
    // The login an operation started under: it stops once that is no longer the current one.
    struct Work {
        quint64 epoch = 0;
        QString owner;
    };

    Work _work() const { return Work{_epoch, _accountNumber.value_or(QString())}; }
    bool _owns(const Work &work) const;
    bool _mayPlace(const SessionPtr &session, const Work &work) const;
    bool _holds(const SessionPtr &session) const { return _sessions.contains(session); }
    QList<SessionPtr> _visible();
    SessionPtr _owned(const QString &id);
    qint64 _nowSecs() const;
    void _publish(const QString &type, const QString &symbol,
                  const QMap<QString, QString> &data = {});

    // Placement and its building blocks (grid_engine.cpp). `_placeLayer` answers false when
    // the caller must place nothing more; the two removers answer how many were not done.
    QCoro::Task<> _placeInitial(SessionPtr session, Work work);
    QCoro::Task<bool> _placeLayer(SessionPtr session, qsizetype index, Work work);
    void _refuseSignedOut(const SessionPtr &session, qsizetype index, const Work &work);
    void _record(const SessionPtr &session, qsizetype index, const GridPlacementAnswer &answer);
    QCoro::Task<bool> _takeBackStray(SessionPtr session, qsizetype index, QString orderId,
                                     Work work);
    QCoro::Task<qint64> _cancelAll(SessionPtr session, Work work);
    QCoro::Task<qint64> _closeOpenPositions(SessionPtr session, Work work);
    // `act` on each layer in one of `from` with an order; a confirmed one becomes `to`, one whose
    // answer did not come whole is looked up (`_lookUpEnded`).
    using OrderHook = std::function<QCoro::Task<ServiceOutcome>(QString orderId)>;
    QCoro::Task<qint64> _endOrders(SessionPtr session, Work work, OrderHook act,
                                   QList<GridLayerStatus> from, GridLayerStatus to);
    // The account's orders (fetchOrders), or none when they could not be read; `what` names the
    // look-up in the debug line.
    QCoro::Task<std::optional<Json>> _readOrders(QString what);
    // Reads the account's orders for the cancels or closes in doubt; answers how many the service
    // did not carry out (those still in doubt included, which the next poll settles).
    QCoro::Task<qint64> _lookUpEnded(SessionPtr session, Work work);
    // A layer in doubt whose order `order` shows (or, listed nowhere, is gone): its new state;
    // false, and nothing changed, when the read began before the doubt arose.
    bool _settleDoubt(GridLayer &layer, const Json *order, quint64 readBegan);
    QCoro::Task<> _rearmCancelled(SessionPtr session, Work work);
    // Orders again every layer in `status`, one after another; answers how many are pending.
    QCoro::Task<qint64> _placeEach(SessionPtr session, GridLayerStatus status, Work work);
    QCoro::Task<> _cancelThenSave(SessionPtr session, Work work);

    // Orders on their way (grid_in_flight.cpp)
    qsizetype _markAt(const QString &sessionId, qsizetype index) const;
    bool _awaitsLookUp(const QString &owner) const;
    void _writePlacements();
    QCoro::Task<> _lookUpPlacements(Work work);
    // Settles the marks whose answer was found lost before the read of `orders` began (the step
    // `readBegan`).
    QCoro::Task<> _settlePlacements(Json orders, quint64 readBegan, Work work);
    // Once nothing of the account waits for a look-up: the planned layers from an earlier run.
    QCoro::Task<> _placePlanned(Work work);
    void _dropPlanned(const QString &sessionId, std::optional<qsizetype> index = std::nullopt);
    bool _adopt(GridLayer &layer, const GridPlacement &mark, const Json &orders);

    // Tracking (grid_tracking.cpp)
    QCoro::Task<> _applyStates(QList<SessionPtr> sessions, Json orders, quint64 readBegan,
                               bool replace, Work work);
    QCoro::Task<> _refreshStates(SessionPtr session, Work work);
    std::optional<double> _stoppedOutAt(const SessionPtr &session, const GridLayer &layer,
                                        const Json &order) const;
    QCoro::Task<> stopLossFire(SessionPtr session, double price, double line);
    QCoro::Task<> _expireIfDue(SessionPtr session, qint64 now, Work work);
    QCoro::Task<> expireSession(SessionPtr session, Work work);

    // Hosting (grid_hosting.cpp, grid_cloud_sync.cpp)
    // The session's pending orders, those in doubt (their numbers, else ids) and those still on
    // their way ("#<layer>"; with `onTheirWay` false only those whose answer never came): the
    // orders that keep it from being hosted or removed.
    QStringList _ordersStanding(const GridSession &session, bool onTheirWay = true) const;
    QCoro::Task<bool> _dropRefusedCopy(SessionPtr session, CloudContext context, QString serviceId,
                                       Work work);
    QCoro::Task<bool> _releaseServiceCopy(SessionPtr session, CloudContext context, Work work);
    // After the release: the pending layers that hold no order of the account become cancelled.
    QCoro::Task<> _takeBackServiceLayers(SessionPtr session, Work work);
    // The account's hosted grids, active and finished; none when either list could not be read.
    QCoro::Task<std::optional<Json>> _serviceGrids(CloudContext context);
    // A hand-over in doubt against the service's grids, read after its request: hosted with the
    // copy found, else traded here again.
    QCoro::Task<bool> _settleHandOver(SessionPtr session, Json grids, Work work);
    QCoro::Task<> _checkHandOvers(CloudContext context, Work work);
    const Json *_copyOf(const GridSession &session, const Json &grids) const;
    // The session's status sent as an action; the service's answer, none when no call was made.
    QCoro::Task<Json> _pushStatus(SessionPtr session);
    // "Stop and close all" of a hosted session; publishes what became of its positions.
    QCoro::Task<> _stopAndCloseHosted(SessionPtr session);
    void _mergeCloudItem(const Json &item, const QString &owner);
    void _applyCloudEvent(const SessionPtr &session, const Json &event);
    void _cloudFail(const QString &message);

    GridStore _store;
    QList<SessionPtr> _sessions;
    std::optional<QString> _accountNumber;
    quint64 _epoch = 0; // counts changes of the account
    GridPlacementJournal _journal;
    QList<GridPlacement> _placing;                // layer orders sent without a stored answer
    QList<GridPlacement> _planned;                // first orders of a new grid not sent yet
    QHash<QString, QHash<QString, Json>> _listed; // account → order id → the order as last read
    // Orders whose cancel or close did not answer whole: order id → the layer state it was to
    // take, and the step at which the answer was found lost.
    struct Ending {
        GridLayerStatus to = GridLayerStatus::idle;
        quint64 lostAt = 0;
    };
    QHash<QString, Ending> _ending;
    // Counts the reads begun and the answers found lost, in the order they happen: a read settles
    // an outcome only when it began after that outcome was found unknown (never the wall clock).
    quint64 _steps = 0;
    quint64 _step() { return ++_steps; }
    QTimer _pollTimer;
    bool _busy = false;
    QHash<QString, double> _lastBids;
    QHash<QString, double> _lastAsks;
    QHash<QString, qint64> _eventCursors;
    // Service sessions a sync found stopped or expired before their event was read: the event
    // still tells the trader.
    QSet<QString> _stopsUntold;
    // Session id → the service's grids listed before its hand-over went out: none is its copy.
    QHash<QString, QSet<QString>> _gridsBeforeHandOver;
    QTimer _eventTimer;
};
