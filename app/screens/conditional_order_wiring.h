// The main window's side of the conditional-order engine. At start-up it loads the engine, hands
// it the account and the daily limit and installs its hooks: placement through the trade client,
// the confirmation dialog, the journal line and the notice of each result, the candle closes and
// the service calls. It runs the 60 s time and moving-average checks and hands every change of
// login on to the engine. The window owns it; hooks that outlive it answer without a window.
#pragma once

#include "base/json.h"
#include "services/automation/trigger_engine.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class LanguageService;
class MarketApiService;
class ShellSession;
class TradeApiService;
struct LoginSnapshot;

class ConditionalOrderWiring : public QObject {
    Q_OBJECT
public:
    // Null clients and engine take the process-wide ones.
    ConditionalOrderWiring(QWidget *window, ShellSession &session, LanguageService &language,
                           TriggerEngine *engine = nullptr, const TradeApiService *trade = nullptr,
                           MarketApiService *market = nullptr);

    // Once, within the main window's start-up: load, account, daily limit, hooks, timer.
    void wire();
    // Every change notification of the login store.
    void onLoginChanged();
    // The 60 s conditional-check timer; it runs from `wire` on.
    QTimer &triggerTimer() { return _triggerTimer; }

    // ---- The handlers the engine's hooks call ----
    // None when placed, else the error text to keep and show; the engine's no-reply text when
    // the answer never came.
    QCoro::Task<std::optional<QString>> _executeConditionalOrder(ConditionalOrder order);
    // Every order of the signed-in account, or none when the list could not be had.
    QCoro::Task<std::optional<Json>> _accountOrders();
    // The signed-in account's order and position ids before a placement goes out, or none.
    QCoro::Task<std::optional<QSet<QString>>> _knownOrderIds();
    QCoro::Task<bool> _confirmConditionalFire(ConditionalOrder order);
    void _notifyConditionalFired(const ConditionalOrder &order, bool ok,
                                 const std::optional<QString> &error);
    void _showConditionalResult(const ConditionalOrder &order, bool ok,
                                const std::optional<QString> &error);

    // The order request of a fired order; `lastBid` prices a market order (0 without one).
    static Json conditionalOrderBody(const ConditionalOrder &order, const LoginSnapshot &login,
                                     std::optional<double> lastBid);
    // The setting co_daily_max as a whole number of orders (5 when absent or unreadable).
    static int dailyLimitSetting();

signals:
    // The sync from the service that a sign-in started has ended.
    void loginSyncFinished();

private:
    void _installHooks();
    void _tick();
    QCoro::Task<> _syncAfterLogin(qint64 userId, QString accountType);
    void _showCloudRefusal(const QString &message);
    QString _t(const QString &key) const;

    QPointer<QWidget> _window;
    ShellSession &_session;
    LanguageService &_language;
    TriggerEngine &_engine;
    const TradeApiService &_trade;
    MarketApiService &_market;
    QTimer _triggerTimer;
};
