// The conditional-order engine: keeps every account's conditional orders in
// conditional_orders.json, decides when an order of the signed-in account is due (price triggers
// on each quote batch, time and moving-average triggers on the main window's 60 s tick), fires
// due orders one after another under the daily limit, and keeps in step with the service's own
// engine, which fires the orders it accepted. It knows nothing of logins, clients or views: the
// main window and the conditional-orders tab install its hooks.
#pragma once

#include "base/json.h"
#include "services/account/terminal_hooks.h"
#include "services/automation/conditional_order.h"
#include "services/automation/trigger_journal.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// True when the daily time "HH:mm" (either part may be unpadded) is the given hour and minute and
// the last attempt, if any, was at least 60 s before `now`.
bool dailyTimeEdge(const std::optional<QString> &hhmm, int hour, int minute,
                   std::optional<qint64> firedEpoch, qint64 now);
// "up": the fast average moved from at or below the slow one to above it; any other direction:
// from at or above to below. False when any value is missing.
bool maCrossEdge(const QString &direction, std::optional<double> previousFast,
                 std::optional<double> previousSlow, std::optional<double> currentFast,
                 std::optional<double> currentSlow);

class TriggerEngine : public QObject {
    Q_OBJECT
public:
    // The local time now; tests set their own.
    using Clock = std::function<QDateTime()>;

    // Hooks. A hook that is a coroutine takes its arguments by value; the engine keeps its own
    // copy of the hook alive until the answer has come.
    using ExecuteHook = std::function<QCoro::Task<std::optional<QString>>(ConditionalOrder)>;
    using ConfirmHook = std::function<QCoro::Task<bool>(ConditionalOrder)>;
    using FiredHook = std::function<void(const ConditionalOrder &order, bool ok,
                                         const std::optional<QString> &error)>;
    using ClosesHook =
        std::function<QCoro::Task<QList<double>>(QString symbol, QString interval, int count)>;
    using CloudCreateHook =
        std::function<QCoro::Task<Json>(qint64 userId, QString accountType, Json body)>;
    using CloudListHook = std::function<QCoro::Task<Json>(qint64 userId, QString accountType)>;
    using CloudUpdateHook = std::function<QCoro::Task<Json>(qint64 userId, QString accountType,
                                                            QString cloudId, Json body)>;
    using CloudDeleteHook =
        std::function<QCoro::Task<Json>(qint64 userId, QString accountType, QString cloudId)>;
    // Every order of the signed-in account (open, pending and closed), or none when the list
    // could not be had.
    using AccountOrdersHook = std::function<QCoro::Task<std::optional<Json>>()>;
    // The signed-in account's order and position ids as listed before a placement goes out, or
    // none when they could not be read.
    using KnownIdsHook = std::function<QCoro::Task<std::optional<QSet<QString>>>()>;

    // What executeOrder answers when the placement's answer never came: its outcome is unknown
    // and is looked up in the account's orders, never taken for a refusal.
    static QString noReply() { return QStringLiteral("no_reply"); }

    static TriggerEngine &instance();

    // `storePath` empty: conditional_orders.json in the engines' store folder, resolved at each
    // load and save.
    explicit TriggerEngine(QString storePath = {}, QObject *parent = nullptr);

    void setClock(Clock clock) { _clock = std::move(clock); }
    QDateTime now() const { return _clock(); }
    qint64 nowEpoch() const { return _clock().toMSecsSinceEpoch() / 1000; }

    // ---- Store ----
    QString storePath() const;
    // Once at start. A file that cannot be used whole (undecodable, not a list, or holding a
    // record that does not convert) is kept aside as conditional_orders.json.bad. An order that
    // was fired but whose placement had not gone out is armed again; one whose placement was sent
    // stays fired until its outcome has been looked up.
    void load();
    void save();

    // ---- Account and orders ----
    std::optional<QString> accountNumber;
    int dailyLimit = 0; // orders placed per local day; 0 means no limit
    bool hasAccount() const;
    // The signed-in account's orders; orders without an owner become its own first (saved once).
    QList<ConditionalOrder> orders();
    // Every account's orders as stored, without adopting any.
    const QList<ConditionalOrder> &allOrders() const { return _orders; }
    std::optional<ConditionalOrder> find(const QString &id) const;

    // ---- Evaluation ----
    void onQuotes(const PriceMap &bids);
    void checkTimeTriggers();
    QCoro::Task<> checkIndicatorCrosses();
    // The last bid seen for a symbol (any case) while evaluating price orders.
    std::optional<double> lastBid(const QString &symbol) const;
    static QList<std::optional<double>> _sma(const QList<double> &values, int period);

    // ---- Fire queue (trigger_engine_queue.cpp) ----
    void _enqueueFire(const ConditionalOrder &order, qint64 now);
    bool pumping() const { return _pumping; }
    int dailyFiredCount(qint64 epochSecond) const;
    static QString _dayKey(qint64 epochSecond);

    // ---- Editing; each ends with a save and onChanged ----
    void upsert(ConditionalOrder order);
    void setStatus(const QString &id, TriggerStatus status);
    void remove(const QString &id);
    void _changed();

    // ---- The service's engine (trigger_engine_cloud.cpp) ----
    Json toCloudBody(const ConditionalOrder &order) const;
    QCoro::Task<bool> syncToCloud(ConditionalOrder order, qint64 userId, QString accountType);
    // Each answers the service's refusal as text (also shown through onCloudRefused), or none.
    QCoro::Task<std::optional<QString>> togglePauseOnCloud(ConditionalOrder order, bool pause,
                                                           qint64 userId, QString accountType);
    QCoro::Task<std::optional<QString>> resetOnCloud(ConditionalOrder order, qint64 userId,
                                                     QString accountType);
    QCoro::Task<std::optional<QString>> deleteFromCloud(QString cloudId, qint64 userId,
                                                        QString accountType);
    // Bound to the account that is signed in when it starts: it stops when another one is
    // signed in by the time an answer comes, and merges only that account's orders. It also
    // settles the account's orders whose hand-over or placement answer never came.
    QCoro::Task<> syncFromCloud(qint64 userId, QString accountType);
    // True while the outcome of the order's hand-over to the service or of its placement is
    // unknown: it is neither fired nor kept local until it has been looked up.
    bool inDoubt(const QString &id) const { return _journal.find(id).has_value(); }
    // The refusal of the last pause, resume or reset the service turned down for this order;
    // kept until the next sync from the service.
    std::optional<QString> cloudRefusal(const QString &id) const;

    void _mergeCloudItem(const QString &cloudId, const Json &record, const QString &account);
    std::optional<ConditionalOrder> _fromCloudMap(const QString &cloudId, const Json &record) const;
    void _updateFromCloud(ConditionalOrder &order, const Json &record) const;

    // ---- Hooks ----
    ExecuteHook executeOrder;
    FiredHook onFired;
    ConfirmHook confirmFire;
    ClosesHook fetchCloses;
    std::function<void()> onChanged;
    CloudCreateHook cloudCreate;
    CloudListHook cloudList;
    CloudListHook cloudHistory;
    CloudUpdateHook cloudUpdate;
    CloudDeleteHook cloudDelete;
    AccountOrdersHook accountOrders;
    // Read before each placement: an order among them is never the placement's. Without it a
    // placement goes out unread and is looked up by the service's creation time.
    KnownIdsHook knownOrderIds;
    // Shows a change the service refused (the text as it came, to be shown as plain text).
    std::function<void(const QString &message)> onCloudRefused;
    // A placement whose outcome is unknown could not be looked up: once per placement.
    std::function<void(const ConditionalOrder &order)> onPlacementUnchecked;

private:
    int _indexOf(const QString &id) const;
    bool _ownedArmed(const ConditionalOrder &order, TriggerKind kind) const;
    QCoro::Task<> _pump(qint64 now);
    void _drainForWantOfAccount();
    void _limitReached(int index);
    // One fired order once confirmed: placed, re-armed or dropped. False when the engine is gone.
    QCoro::Task<bool> _place(QString id);
    void _recordPlacement(const QString &id, const ConditionalOrder &sent,
                          const std::optional<QString> &error);
    QCoro::Task<std::optional<QString>> _sendAction(ConditionalOrder order, QString action,
                                                    qint64 userId, QString accountType,
                                                    QString failure);
    enum class Merge { merged, failed, abandoned };
    QCoro::Task<bool> _syncLists(qint64 userId, QString accountType, QString account);
    QCoro::Task<Merge> _mergeList(CloudListHook hook, qint64 userId, QString accountType,
                                  QString failure, QString account);
    ConditionalOrder *_handedOverInDoubt(const Json &record, const QString &account);
    void _keepUnheldLocal(const QString &account);
    // Looks a fired order's placement up in the account's orders: placed, or armed again with
    // an error; still unknown when the list cannot be had.
    QCoro::Task<> _lookUpPlacement(QString id);
    QCoro::Task<> _settlePlacements(QString account);
    // Before a due order whose hand-over is in doubt fires: true when it is known to be local.
    QCoro::Task<bool> _knownLocal(QString id);
    TriggerJournal::Mark _markFor(TriggerJournal::Step step, const ConditionalOrder &order,
                                  qint64 userId = 0, const QString &accountType = {}) const;
    void _refused(const QString &message);

    QString _storePath;
    Clock _clock;
    QList<ConditionalOrder> _orders;
    QHash<QString, bool> _lastCondition;
    QHash<QString, double> _lastBid; // upper-case symbol → bid
    QHash<QString, qint64> _lastMaHour;
    QHash<QString, int> _firedPerDay;
    QHash<QString, QString> _cloudRefused; // order id → the service's refusal
    QStringList _queue;
    bool _pumping = false;
    TriggerJournal _journal;
    QSet<QString> _sending;   // ids whose hand-over or placement request is under way
    QSet<QString> _unchecked; // placements in doubt whose look-up could not read the orders
};
