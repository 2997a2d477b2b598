// The one client of the service's trade and account REST API. Every operation sends through
// `_request`, which never throws: the caller always receives a response envelope (the server's
// JSON object plus `_http_status`, or one built here with `success` false and a ready-to-show
// `error`, and `token_expired` true on HTTP 401).
#pragma once

#include "base/json.h"
#include "services/trade/http_client.h"
#include "services/trade/order_lookup.h"
#include "services/trade/service_outcome.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

// ---- Signal-follow preferences (trade_api_feeds.cpp) ----
// The follow preferences of one signal provider; none leaves a key out of the body.
struct SignalPrefs {
    std::optional<bool> autoTrade{};
    std::optional<double> defaultLot{};
    std::optional<double> maxAmount{};
    std::optional<qint64> maxDailyTrades{};
    std::optional<bool> useSignalSlTp{};
};
struct SignalPrefsShape {
    bool includeProviderId = true;
    std::optional<bool> isFollowing{};
    bool maxAmountClear = false; // sends `max_amount` as null
    bool maxDailyClear = false;  // sends `max_daily_trades` as null
};

class TradeApiService {
public:
    // Query parameters in the order they are sent.
    using Query = QList<std::pair<QString, QString>>;

    static TradeApiService &instance();

    // Reads ZOLN_API_BASE and ZOLN_API_PREFIX now; they stay fixed for the life of the object.
    TradeApiService();

    // Called on every HTTP 401 answer of `_request` with the token that request carried (""
    // for none), so that a late answer to an earlier login's request is told apart; installed
    // once at start.
    static inline std::function<void(const QString &rejectedToken)> onAuthExpired;

    // The common sender. `path` starts with "/" and is appended to the base unchanged, so its
    // callers build it, prefix included, and percent-encode every segment taken from data
    // (`segment`). An empty token sends no Authorization header.
    QCoro::Task<Json> _request(QString method, QString path, QString token = {},
                               std::optional<Json> body = std::nullopt,
                               std::optional<Query> query = std::nullopt) const;

    // What the service did with the request of `envelope`. Envelopes that the client builds
    // without sending (a refused address, a signed-out hook) count as refused; one whose request
    // may have reached the service without a whole answer carries `_unanswered` true.
    static ServiceOutcome outcomeOf(const Json &envelope);
    // The service answered that it did it: the one test of success for every answer.
    static bool succeeded(const Json &envelope)
    {
        return outcomeOf(envelope) == ServiceOutcome::done;
    }

    // The envelope `_request` answers for a reply. A body of `parseAsideBytes` or more (a long
    // order list) is parsed on a worker thread, so that the window goes on meanwhile.
    static QCoro::Task<Json> envelopeOf(HttpReply reply, QString method, QString path,
                                        QString token);
    static constexpr qsizetype parseAsideBytes = 16 * 1024;

    // "" when ZOLN_API_PREFIX is "0", else "/real" for "real" and "/demo" for anything else.
    QString _prefix(const QString &accountType) const;

    // A path segment built from data ("BTC/USDT", an id), percent-encoded.
    static QString segment(const QString &value);

    // The list of order maps in `data`, `data.orders`, `data.list` or `data.items`.
    static Json extractOrders(const Json &envelope);

    // The localisation key for a Chinese server error text.
    static QString _mapBackendError(const QString &text);

    // Appends "[HH:MM:SS.mmm] text" to APPDATA/ZOLN/trade_debug.log when that folder exists.
    static void _diagLog(const QString &text);

    QString apiBaseUrl() const { return _apiBaseUrl; }
    bool accountPrefixEnabled() const { return _accountPrefixEnabled; }

    // The limits of each request; tests shorten them.
    void setLimits(const HttpLimits &limits) { _limits = limits; }
    HttpLimits limits() const { return _limits; }

    // ---- Orders, accounts and margin (trade_api_orders.cpp) ----
    // `accountType` is "real" or anything else, which counts as "simulated". Ids and symbols go
    // into paths percent-encoded; an id that no encoding keeps inside its segment ("", ".", "..")
    // is refused without a request, with `error` tt("invalid_parameters").

    // `status` "open" or "pending"; none lists every order.
    QCoro::Task<Json> getOrders(qint64 userId, QString accountType, QString token,
                                std::optional<QString> status = std::nullopt) const;
    // The ids of a done answer of `getOrders` become known (`KnownOrders`); `status` as asked,
    // "" for every order.
    static void noteListed(qint64 userId, const QString &accountType, const QString &status,
                           const Json &envelope);
    QCoro::Task<Json> getClosedOrders(qint64 userId, QString accountType, QString token) const;
    // The prefix follows the body's `account_type`; the body goes out unchanged. The order of a
    // done answer is claimed (`OrderLookup::claim`).
    QCoro::Task<Json> createOrder(Json body, QString token) const;
    // The account's order and position ids to send with a create (`OrderAsk::known`): as the
    // lists read within `KnownOrders::recentFor` listed them, else as read now; none when they
    // cannot be read.
    QCoro::Task<std::optional<QSet<QString>>> knownOrderIds(qint64 userId, QString accountType,
                                                            QString token) const;
    // Looks up an order request whose outcome is unknown: the account's open and pending orders,
    // read now, matched on `ask`; not known when either list could not be read (`loginEnded` when
    // the service no longer takes the token). The order that a create is found to have made is
    // claimed.
    QCoro::Task<OrderCheck> checkOrder(OrderAsk ask, qint64 userId, QString accountType,
                                       QString token) const;
    // `lots` above 0 closes that part; none or 0 closes the whole position.
    QCoro::Task<Json> closeOrder(QString orderId, QString accountType, QString token,
                                 std::optional<double> lots = std::nullopt) const;
    QCoro::Task<Json> modifyOrder(QString orderId, QString accountType,
                                  std::optional<double> stopLoss, QString token,
                                  std::optional<double> takeProfit = std::nullopt) const;
    QCoro::Task<Json> cancelOrder(QString orderId, QString accountType, QString token) const;
    // The margin is `data.margin_delta`, else `data.effective_margin` (`marginOf`).
    QCoro::Task<Json> previewMargin(QString symbol, QString side, QString accountType,
                                    QString token, std::optional<qint64> userId, double lots) const;
    static std::optional<double> marginOf(const Json &envelope);
    QCoro::Task<Json> getAccounts(qint64 userId, QString token) const;
    QCoro::Task<Json> getTimezone(qint64 userId, QString token) const;
    // The funding records; an empty list on any failure. The `try` form answers none then.
    QCoro::Task<Json> getFundingRecords(qint64 userId, QString token) const;
    QCoro::Task<std::optional<Json>> tryGetFundingRecords(qint64 userId, QString token) const;

    // ---- Favourites, price alerts, signals and feeds (trade_api_feeds.cpp) ----
    // The list readers answer an empty list on any failure; each `try` form answers none
    // instead, for a caller that must keep what it had (the alert checker's alerts).

    QCoro::Task<QStringList> getFavorites(qint64 userId, QString token) const;
    QCoro::Task<std::optional<QStringList>> tryGetFavorites(qint64 userId, QString token) const;
    // True exactly when the service answers `success` true.
    QCoro::Task<bool> addFavorite(qint64 userId, QString symbol, QString token) const;
    QCoro::Task<bool> removeFavorite(qint64 userId, QString symbol, QString token) const;

    QCoro::Task<Json> getPriceAlerts(qint64 userId, QString token) const;
    QCoro::Task<std::optional<Json>> tryGetPriceAlerts(qint64 userId, QString token) const;
    QCoro::Task<Json> createPriceAlert(qint64 userId, QString symbol, QString direction,
                                       QString token, double targetPrice) const;
    QCoro::Task<Json> updatePriceAlert(qint64 userId, QString alertId, QString symbol,
                                       QString direction, QString token, double targetPrice) const;
    QCoro::Task<Json> deletePriceAlert(qint64 userId, QString alertId, QString token) const;

    QCoro::Task<Json> getSignalProviders(QString token) const;
    // The providers of that answer: `data` as a list, else the first present of `data.signals`,
    // `data.providers`, `data.list`, `data.items`.
    static Json signalProvidersOf(const Json &envelope);
    QCoro::Task<Json> followSignal(QString signalId, QString token) const;
    QCoro::Task<Json> unfollowSignal(QString signalId, QString token) const;
    QCoro::Task<Json> getSignalSubscriptions(QString token) const;

    static Json signalPrefsBody(const SignalPrefs &prefs, const Json &providerId,
                                const SignalPrefsShape &shape = {});
    // None when the three texts are valid (empty ones always are), else a localisation key.
    static std::optional<QString> validateSignalPrefs(const QString &lotText,
                                                      const QString &amountText,
                                                      const QString &dailyText);
    QCoro::Task<Json> saveSignalSubscription(Json providerId, QString token,
                                             SignalPrefs prefs = {}) const;
    QCoro::Task<Json> updateSignalAutoTrade(QString providerId, bool autoTrade,
                                            std::optional<double> maxAmount, bool maxAmountClear,
                                            bool maxDailyClear, double defaultLot,
                                            std::optional<qint64> maxDailyTrades, QString token,
                                            std::optional<bool> useSignalSlTp = std::nullopt) const;
    QCoro::Task<Json> unsubscribeSignalByProvider(QString providerId, QString token) const;
    QCoro::Task<Json> signalFollowStats(QString token) const;
    QCoro::Task<Json> listSignalFollowTrades(QString token) const;
    // The trades of that answer: `data` as a list, else `data.trades`, `data.list`, `data.items`.
    static Json followTradesOf(const Json &envelope);
    QCoro::Task<Json> closeSignalFollowTrade(QString tradeId, QString token) const;

    // Sent without a token.
    QCoro::Task<Json> getAnnouncements() const;
    QCoro::Task<std::optional<Json>> tryGetAnnouncements() const;
    // From the API host outside the REST base, with only an Accept header.
    QCoro::Task<Json> getNewsArticles(QString lang) const;
    QCoro::Task<std::optional<Json>> tryGetNewsArticles(QString lang) const;

    // ---- Hosted grids and conditional orders (trade_api_hosted.cpp) ----
    // Account-scoped; each sends the engine's body unchanged and answers the envelope.

    QCoro::Task<Json> listGridOrders(qint64 userId, QString accountType, QString token) const;
    QCoro::Task<Json> listGridOrderHistory(qint64 userId, QString accountType, QString token) const;
    QCoro::Task<Json> createGridOrder(qint64 userId, QString accountType, Json body,
                                      QString token) const;
    QCoro::Task<Json> updateGridOrder(qint64 userId, QString accountType, QString gridId, Json body,
                                      QString token) const;
    QCoro::Task<Json> deleteGridOrder(qint64 userId, QString accountType, QString gridId,
                                      QString token) const;
    QCoro::Task<Json> gridOrderEvents(qint64 userId, QString accountType, QString gridId, int limit,
                                      std::optional<qint64> sinceId, QString token) const;
    QCoro::Task<Json> listConditionalOrders(qint64 userId, QString accountType,
                                            QString token) const;
    QCoro::Task<Json> listConditionalOrderHistory(qint64 userId, QString accountType,
                                                  QString token) const;
    QCoro::Task<Json> createConditionalOrder(qint64 userId, QString accountType, Json body,
                                             QString token) const;
    QCoro::Task<Json> updateConditionalOrder(qint64 userId, QString accountType, QString orderId,
                                             Json body, QString token) const;
    QCoro::Task<Json> deleteConditionalOrder(qint64 userId, QString accountType, QString orderId,
                                             QString token) const;

private:
    HttpClient _httpClient() const;
    static Json _failure(const QString &key);
    // `envelope` marked as one whose request may have reached the service, when it was `sent`.
    static Json _unanswered(Json envelope, bool sent);
    // `parsed`: the body already parsed, when it was.
    static Json _envelopeOf(const HttpReply &reply, const QString &method, const QString &path,
                            const QString &token, std::optional<Json> parsed);
    static void _expired(const QString &method, const QString &path, const QString &token);

    // ---- Route building of the operations (trade_api_paths.cpp) ----
    // `pattern` with one "{}" per part, each put in percent-encoded; none when a part is "",
    // "." or "..", which an address would resolve instead of keeping as one segment.
    static std::optional<QString> _path(const QString &pattern, const QStringList &parts);
    // `_request` on a built path; a refused path answers tt("invalid_parameters") unsent.
    QCoro::Task<Json> _send(QString method, std::optional<QString> path, QString token,
                            std::optional<Json> body = std::nullopt,
                            std::optional<Query> query = std::nullopt) const;
    // "real" or "simulated", as account types go into queries.
    static QString _accountTypeText(const QString &accountType);
    // The current time in milliseconds, which makes each address distinct.
    static QString _t();

    QString _apiBaseUrl;
    bool _accountPrefixEnabled = true;
    HttpLimits _limits{std::chrono::seconds(15), std::chrono::seconds(30),
                       std::chrono::seconds(20)};
};
