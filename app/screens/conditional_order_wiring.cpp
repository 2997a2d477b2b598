/*
 * Connects the conditional-order trigger engine to the login, the trade and market services and
 * the window. Calling wire() loads the engine, gives it the account and daily limit, installs the
 * hooks and starts a timer whose ticks check the triggers. The engine then calls back through the
 * hooks to confirm an order, place it, look it up and report the result. A login change updates
 * the account and starts a cloud sync. The engine can outlive this object, so hooks that need it
 * hold a guarded pointer and have an answer ready for when it is gone.
 */
#include "screens/conditional_order_wiring.h"

#include "base/json_fields.h"
#include "services/account/terminal_log_bridge.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "services/desktop/zoln_window_manager.h"
#include "services/session/shell_session.h"
#include "services/trade/market_api_service.h"
#include "services/trade/trade_api_service.h"
#include "ui/confirm_dialog.h"
#include "ui/notice.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

using namespace std::chrono_literals;

namespace {

const QString kNotLoggedIn = QStringLiteral("not_logged_in");

using Translate = std::function<QString(const QString &)>;

// Stands in for the translation once the window is gone, so the journal then shows the bare keys.
QString keyItself(const QString &key)
{
    return key;
}

// One journal line per result; a server's text goes in as it came.
QString journalLine(const ConditionalOrder &order, bool ok, const std::optional<QString> &error,
                    const Translate &t)
{
    if (ok)
        return t(QStringLiteral("co_log_fired")) + order.label();
    // The daily limit has a line of its own without a reason in brackets. Any other failure, say
    // "no margin", ends in " (no margin)", and one without a text ends in " ()".
    if (error == QLatin1String("daily_limit"))
        return t(QStringLiteral("co_log_daily_limit")) + order.label();
    return t(QStringLiteral("co_log_fire_fail")) + order.label() + QStringLiteral(" (") +
           error.value_or(QString()) + QLatin1Char(')');
}

// The answerNow overloads wrap a ready value in a task, so that a hook can return the same type
// whether or not it has to wait.
QCoro::Task<std::optional<QString>> answerNow(std::optional<QString> answer)
{
    co_return answer;
}

QCoro::Task<bool> answerNow(bool answer)
{
    co_return answer;
}

QCoro::Task<std::optional<Json>> answerNow(std::optional<Json> answer)
{
    co_return answer;
}

QCoro::Task<std::optional<QSet<QString>>> answerNow(std::optional<QSet<QString>> answer)
{
    co_return answer;
}

// What a service hook answers once the window that held the login is gone.
QCoro::Task<Json> noLogin()
{
    // Has the form of a service's failure envelope, so the engine can read it like any refused
    // call.
    co_return Json{{"success", false}, {"error", JsonText::toStd(kNotLoggedIn)}};
}

// The texts are taken by value because the coroutine still needs them after its caller has
// returned. An answer that is not an array gives an empty list.
QCoro::Task<QList<double>> closesOf(MarketApiService *market, QString symbol, QString interval,
                                    int count)
{
    const Json candles = co_await market->getKline(symbol, interval, count);
    QList<double> closes;
    if (candles.is_array())
        for (const Json &candle : candles) {
            const Json *close = JsonFields::find(candle, "close");
            // A candle without a numeric close keeps its place as 0.0, so the list has one entry
            // per candle: closes 1.10, missing, 1.12 give 1.10, 0.0, 1.12.
            closes << (close && close->is_number() ? close->get<double>() : 0.0);
        }
    co_return closes;
}

// The first non-empty text among the envelope's members, in the order given.
std::optional<QString> envelopeText(const Json &envelope, std::initializer_list<const char *> keys)
{
    // An empty text counts as absent: with "message" empty and "error" set to "closed", the result
    // is "closed".
    for (const char *key : keys) {
        const Json *value = JsonFields::find(envelope, key);
        if (value && !JsonText::textOf(*value).isEmpty())
            return JsonText::textOf(*value);
    }
    return std::nullopt;
}

QString accountTypeOrSimulated(const LoginSnapshot &login)
{
    return login.accountType.isEmpty() ? QStringLiteral("simulated") : login.accountType;
}

} // namespace

// A null engine or service selects the shared instance; passing one replaces it. The object
// belongs to the window, and the timer is only set up here, not started.
ConditionalOrderWiring::ConditionalOrderWiring(QWidget *window, ShellSession &session,
                                               LanguageService &language, TriggerEngine *engine,
                                               const TradeApiService *trade,
                                               MarketApiService *market)
    : QObject(window), _window(window), _session(session), _language(language),
      _engine(engine ? *engine : TriggerEngine::instance()),
      _trade(trade ? *trade : TradeApiService::instance()),
      _market(market ? *market : MarketApiService::instance())
{
    _triggerTimer.setInterval(60s);
    connect(&_triggerTimer, &QTimer::timeout, this, &ConditionalOrderWiring::_tick);
}

QString ConditionalOrderWiring::_t(const QString &key) const
{
    return _language.t(key);
}

// Reads the setting afresh on each call. 7.9 gives 7, -3 gives 0, and a value that is not a number
// gives the default of 5.
int ConditionalOrderWiring::dailyLimitSetting()
{
    const Json value = SettingsService::instance().get("co_daily_max", 5);
    if (!value.is_number())
        return 5;
    const double whole = std::trunc(value.get<double>());
    // Tested before the cast, because converting a non-finite or too large double to int is
    // undefined; the clamp below handles the large ones.
    if (!std::isfinite(whole))
        return 5;
    // Below 0 means no limit, as 0 does; the dialog itself stores 0 to 500.
    return int(std::clamp(whole, 0.0, double(std::numeric_limits<int>::max())));
}

// The timer starts last, when the account, the limit and the hooks are in place. No cloud sync is
// started here; that happens in onLoginChanged.
void ConditionalOrderWiring::wire()
{
    _engine.load();
    const LoginSnapshot login = _session.login();
    _engine.accountNumber =
        login.isLoggedIn ? std::optional<QString>(login.accountNumber) : std::nullopt;
    _engine.dailyLimit = dailyLimitSetting();
    _installHooks();
    _triggerTimer.start();
}

void ConditionalOrderWiring::_installHooks()
{
    QPointer<ConditionalOrderWiring> self(this);
    // Held directly instead of through the guarded pointer, so closes can still be fetched after
    // this object is gone. The market service must therefore outlive the hook.
    MarketApiService *market = &_market;
    _engine.fetchCloses = [market](QString symbol, QString interval, int count) {
        return closesOf(market, std::move(symbol), std::move(interval), count);
    };
    _engine.executeOrder = [self](ConditionalOrder order) {
        return self ? self->_executeConditionalOrder(std::move(order)) : answerNow(kNotLoggedIn);
    };
    // The result is journaled even when the window is gone, since an order may have been placed by
    // then.
    _engine.onFired = [self](const ConditionalOrder &order, bool ok,
                             const std::optional<QString> &error) {
        if (self)
            self->_notifyConditionalFired(order, ok, error);
        else
            TerminalLogBridge::add(journalLine(order, ok, error, keyItself), true);
    };
    _engine.onCloudRefused = [self](const QString &message) {
        if (self)
            self->_showCloudRefusal(message);
    };

    // The service hooks read the login's token at the moment of each call.
    _engine.cloudCreate = [self](qint64 userId, QString accountType, Json body) {
        if (!self)
            return noLogin();
        return self->_trade.createConditionalOrder(userId, accountType, std::move(body),
                                                   self->_session.login().token);
    };
    _engine.cloudList = [self](qint64 userId, QString accountType) {
        if (!self)
            return noLogin();
        return self->_trade.listConditionalOrders(userId, accountType,
                                                  self->_session.login().token);
    };
    _engine.cloudHistory = [self](qint64 userId, QString accountType) {
        if (!self)
            return noLogin();
        return self->_trade.listConditionalOrderHistory(userId, accountType,
                                                        self->_session.login().token);
    };
    _engine.cloudUpdate = [self](qint64 userId, QString accountType, QString cloudId, Json body) {
        if (!self)
            return noLogin();
        return self->_trade.updateConditionalOrder(userId, accountType, cloudId, std::move(body),
                                                   self->_session.login().token);
    };
    _engine.cloudDelete = [self](qint64 userId, QString accountType, QString cloudId) {
        if (!self)
            return noLogin();
        return self->_trade.deleteConditionalOrder(userId, accountType, cloudId,
                                                   self->_session.login().token);
    };

    // No value means that the orders could not be read, which is not the same as an empty list.
    // The explicit type also picks the right answerNow overload.
    _engine.accountOrders = [self]() {
        return self ? self->_accountOrders() : answerNow(std::optional<Json>());
    };
    _engine.knownOrderIds = [self]() {
        return self ? self->_knownOrderIds() : answerNow(std::optional<QSet<QString>>());
    };
    // Needs neither this object nor its window: the translation comes from a static function.
    _engine.onPlacementUnchecked = [](const ConditionalOrder &order) {
        TerminalLogBridge::add(LanguageService::tt(QStringLiteral("outcome_unchecked")) +
                                   QStringLiteral(": ") + order.label(),
                               true);
    };

    // The setting is read at each firing. With confirmation off the order goes ahead at once, even
    // without a window; with it on and no window to ask in, the answer is no.
    _engine.confirmFire = [self](ConditionalOrder order) {
        const Json confirm = SettingsService::instance().get("co_confirm", true);
        if (!confirm.is_boolean() || !confirm.get<bool>())
            return answerNow(true);
        if (!self || !self->_window)
            return answerNow(false);
        return self->_confirmConditionalFire(std::move(order));
    };
}

void ConditionalOrderWiring::_tick()
{
    // Read again on each tick, so a changed limit reaches the engine within 60 seconds without a
    // restart.
    _engine.dailyLimit = dailyLimitSetting();
    _engine.checkTimeTriggers();
    _engine.checkIndicatorCrosses(); // not awaited: a slow fetch may overlap the next tick
}

// After a logout the engine loses its account number and its listener is told at once. After a
// login the listener is told when the sync ends, and the sync needs a user id.
void ConditionalOrderWiring::onLoginChanged()
{
    const LoginSnapshot login = _session.login();
    if (!login.isLoggedIn) {
        _engine.accountNumber.reset();
        // The callback is optional, and calling an empty one would throw.
        if (_engine.onChanged)
            _engine.onChanged();
        return;
    }
    _engine.accountNumber = login.accountNumber;
    if (login.userId)
        _syncAfterLogin(*login.userId, accountTypeOrSimulated(login));
}

QCoro::Task<> ConditionalOrderWiring::_syncAfterLogin(qint64 userId, QString accountType)
{
    // The window may close during the sync. The guarded pointer shows whether this object still
    // exists afterwards, and the engine's address is taken now so that no member is read after the
    // wait.
    QPointer<ConditionalOrderWiring> self(this);
    TriggerEngine *engine = &_engine;
    co_await engine->syncFromCloud(userId, accountType);
    if (engine->onChanged)
        engine->onChanged();
    if (self)
        emit self->loginSyncFinished();
}

// ---- Handlers ----

Json ConditionalOrderWiring::conditionalOrderBody(const ConditionalOrder &order,
                                                  const LoginSnapshot &login,
                                                  std::optional<double> lastBid)
{
    Json body{{"user_id", login.userId.value_or(0)},
              {"account_type", JsonText::toStd(login.wireAccountType())},
              {"symbol", JsonText::toStd(order.symbol)},
              {"side", JsonText::toStd(order.side)},
              {"order_type", JsonText::toStd(order.orderType)},
              {"lots", order.lots},
              {"leverage", 100}};
    // The price is always sent. A limit order sends its own price, or null if it has none; other
    // types send the last bid, such as 1.0842, or 0.0 when no bid is known.
    if (order.orderType == QLatin1String("limit"))
        body["price"] = order.limitPrice ? Json(*order.limitPrice) : Json();
    else
        body["price"] = lastBid.value_or(0.0);
    // Unlike the price, the stop loss and take profit are left out when they are not set.
    if (order.sl)
        body["stop_loss"] = *order.sl;
    if (order.tp)
        body["take_profit"] = *order.tp;
    return body;
}

// The answer is empty when the order was placed, the engine's no-reply marker when the outcome is
// unknown, and otherwise the reason for the failure.
QCoro::Task<std::optional<QString>>
ConditionalOrderWiring::_executeConditionalOrder(ConditionalOrder order)
{
    const LoginSnapshot login = _session.login();
    if (!login.userId || !login.isLoggedIn || login.token.isEmpty())
        co_return kNotLoggedIn;
    // The body and the service reference are both made before the wait. After it only local values
    // are used, so the window may close while the order is on its way.
    const Json body = conditionalOrderBody(order, login, _engine.lastBid(order.symbol));
    const TradeApiService &trade = _trade;
    try {
        const Json answer = co_await trade.createOrder(body, login.token);
        switch (TradeApiService::outcomeOf(answer)) {
        case ServiceOutcome::done:
            co_return std::nullopt;
        case ServiceOutcome::unknown:
            // The service may have taken it all the same: the engine looks it up.
            TerminalLogBridge::add(LanguageService::tt(QStringLiteral("outcome_checking")) +
                                       QStringLiteral(": ") + order.label(),
                                   true);
            // A marker instead of an error text, because reporting a plain failure could lead to
            // the same order being placed twice.
            co_return TriggerEngine::noReply();
        case ServiceOutcome::refused:
            break;
        }
        // The service's "message" goes before its "error"; if both are empty the fixed text is
        // used, so a refusal never looks like success.
        co_return envelopeText(answer, {"message", "error"})
            .value_or(QStringLiteral("order_failed"));
    } catch (const std::exception &error) {
        // Turns the exception into a failure reason, so it does not pass on to the engine that
        // awaits this task.
        co_return QString::fromUtf8(error.what());
    }
}

// Gives no value without a complete login or after a failed request, so that a failure is not read
// as an account without orders.
QCoro::Task<std::optional<Json>> ConditionalOrderWiring::_accountOrders()
{
    const LoginSnapshot login = _session.login();
    if (!login.userId || !login.isLoggedIn || login.token.isEmpty())
        co_return std::nullopt;
    const TradeApiService &trade = _trade;
    const Json answer =
        co_await trade.getOrders(*login.userId, login.wireAccountType(), login.token);
    if (TradeApiService::outcomeOf(answer) != ServiceOutcome::done)
        co_return std::nullopt; // a server error's body is no list
    co_return TradeApiService::extractOrders(answer);
}

QCoro::Task<std::optional<QSet<QString>>> ConditionalOrderWiring::_knownOrderIds()
{
    // The id, account type and token come from one snapshot, so a login change during the call
    // cannot mix two accounts.
    const LoginSnapshot login = _session.login();
    if (!login.userId || !login.isLoggedIn || login.token.isEmpty())
        co_return std::nullopt;
    const TradeApiService &trade = _trade;
    co_return co_await trade.knownOrderIds(*login.userId, login.wireAccountType(), login.token);
}

QCoro::Task<bool> ConditionalOrderWiring::_confirmConditionalFire(ConditionalOrder order)
{
    // A trigger can fire while the user works in another program, so the window is raised before
    // the question appears.
    ZolnWindowManager::instance().bringToFront();
    ConfirmRequest request;
    request.title = QStringLiteral("⚡ ") + _t(QStringLiteral("co_fire_confirm_title"));
    request.message =
        order.label() + QLatin1Char('\n') + _t(QStringLiteral("co_fire_confirm_body"));
    request.yesText = _t(QStringLiteral("co_fire_place_order"));
    request.noText = _t(QStringLiteral("co_fire_cancel_order"));
    ModalDialog *dialog = openConfirmDialog(_window, request);
    dialog->setObjectName(QStringLiteral("conditionalFireDialog"));
    const int result = co_await awaitDialog(dialog);
    // Only accepting the dialog places the order; closing it in another way counts as a no. No
    // member is used after the wait.
    co_return result == QDialog::Accepted;
}

void ConditionalOrderWiring::_notifyConditionalFired(const ConditionalOrder &order, bool ok,
                                                     const std::optional<QString> &error)
{
    // The journal entry comes first and does not depend on the window, which is needed only for
    // the notice.
    TerminalLogBridge::add(
        journalLine(order, ok, error, [this](const QString &key) { return _t(key); }), true);
    if (_window)
        _showConditionalResult(order, ok, error);
}

void ConditionalOrderWiring::_showConditionalResult(const ConditionalOrder &order, bool ok,
                                                    const std::optional<QString> &error)
{
    if (ok) {
        showNotice(_window,
                   _t(QStringLiteral("co_fired_ok")) + QStringLiteral(": ") + order.label(),
                   NoticeKind::Success);
        return;
    }
    QString text = _t(QStringLiteral("co_fired_fail")) + QStringLiteral(": ") + order.label();
    // Without a reason the brackets are left out here, whereas the journal line keeps them empty.
    if (error)
        text += QStringLiteral(" (") + *error + QLatin1Char(')');
    showNotice(_window, text, NoticeKind::Failure);
}

void ConditionalOrderWiring::_showCloudRefusal(const QString &message)
{
    QString text = _t(QStringLiteral("co_cloud_refused"));
    // An empty message leaves the general text alone, without a trailing colon.
    if (!message.isEmpty())
        text += QStringLiteral(": ") + message;
    showNotice(_window, text, NoticeKind::Failure);
}
