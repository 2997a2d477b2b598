// Favourites, price alerts, signals, follow trades, announcements and news.
#include "services/trade/trade_api_service.h"

#include "base/diagnostics.h"
#include "base/service_addresses.h"
#include "services/trade/trade_api_lists.h"

#include <QUrl>

using namespace TradeApiLists;

namespace {

// The first placeholder is the user id, so callers put it first in the list given to _path, before
// a symbol or alert id.
QString userPath(const char *rest)
{
    return QStringLiteral("/users/{}") + QLatin1String(rest);
}

// Creating and updating share this body, so an update sends the symbol, price and direction
// together, not just what changed.
Json alertBody(const QString &symbol, const QString &direction, double targetPrice)
{
    return Json{{"symbol", JsonText::toStd(symbol)},
                {"target_price", targetPrice},
                {"direction", JsonText::toStd(direction)}};
}

// Takes the request by value so that the coroutine owns it while it waits. None means that no list
// could be read; an empty list means that it held no usable symbol.
QCoro::Task<std::optional<QStringList>> favoritesOf(QCoro::Task<Json> request)
{
    const auto maps = dataList(co_await std::move(request));
    if (!maps)
        co_return std::nullopt;
    QStringList symbols;
    for (const Json &map : *maps) {
        // An entry without a symbol is skipped and does not fail the whole list.
        const auto symbol = map.find("symbol");
        if (symbol == map.end() || symbol->is_null())
            continue;
        const QString text = JsonText::textOf(*symbol);
        if (!text.isEmpty())
            symbols.append(text);
    }
    co_return symbols;
}

// Returns none so that a caller can log and leave in one statement.
std::optional<Json> newsFailed(const QString &error)
{
    Diagnostics::debugLine(QStringLiteral("TradeApi"),
                           QStringLiteral("getNewsArticles failed: ") + error);
    return std::nullopt;
}

// Sorts a news reply into none for a failure and an array, perhaps empty, for a success. The HTTP
// status is not tested here: a reply with a JSON object is judged by its envelope, and the status
// serves only the log text.
std::optional<Json> articlesOf(const HttpReply &reply)
{
    if (!reply.received())
        return newsFailed(reply.error);
    const Json answer = JsonText::parse(reply.body);
    if (answer.is_discarded() || !answer.is_object())
        return newsFailed(
            QStringLiteral("HTTP %1: the answer is no JSON object").arg(reply.status));
    // An answer that the service itself marks as unsuccessful gives none without a log line from
    // here.
    if (!TradeApiService::succeeded(answer))
        return std::nullopt;
    // A successful answer without data means no articles, which is not a failure.
    const auto data = answer.find("data");
    if (data == answer.end() || data->is_null())
        return Json::array();
    // The list may be the data itself or stand under "articles" in a data object. An object
    // without such an array gives an empty list, whereas data of another type, such as a number,
    // is a failure.
    if (data->is_array())
        return mapsOf(*data);
    if (!data->is_object())
        return newsFailed(QStringLiteral("data is neither a list nor an object"));
    const auto articles = data->find("articles");
    return articles != data->end() && articles->is_array() ? mapsOf(*articles) : Json::array();
}

// The client and the request are parameters by value because tryGetNewsArticles returns before the
// reply arrives; they must live in this coroutine's frame, since a reference to its locals would
// dangle after the first suspension.
QCoro::Task<std::optional<Json>> newsOf(HttpClient client, HttpRequest request)
{
    const HttpReply reply = co_await client.send(std::move(request));
    co_return articlesOf(reply);
}

} // namespace

// Favourites

QCoro::Task<std::optional<QStringList>> TradeApiService::tryGetFavorites(qint64 userId,
                                                                         QString token) const
{
    return favoritesOf(_send(QStringLiteral("GET"),
                             _path(userPath("/favorites"), {QString::number(userId)}), token));
}

QCoro::Task<QStringList> TradeApiService::getFavorites(qint64 userId, QString token) const
{
    // Failure and having no favourites look alike here; a caller that must tell them apart uses
    // tryGetFavorites.
    return orEmpty(tryGetFavorites(userId, std::move(token)), QStringList());
}

QCoro::Task<bool> TradeApiService::addFavorite(qint64 userId, QString symbol, QString token) const
{
    return succeededOf(_send(QStringLiteral("POST"),
                             _path(userPath("/favorites"), {QString::number(userId)}), token,
                             Json{{"symbol", JsonText::toStd(symbol)}}));
}

QCoro::Task<bool> TradeApiService::removeFavorite(qint64 userId, QString symbol,
                                                  QString token) const
{
    return succeededOf(_send(QStringLiteral("DELETE"),
                             _path(userPath("/favorites/{}"), {QString::number(userId), symbol}),
                             token));
}

// Price alerts

QCoro::Task<std::optional<Json>> TradeApiService::tryGetPriceAlerts(qint64 userId,
                                                                    QString token) const
{
    return dataListOf(_send(QStringLiteral("GET"),
                            _path(userPath("/price-alerts"), {QString::number(userId)}), token));
}

QCoro::Task<Json> TradeApiService::getPriceAlerts(qint64 userId, QString token) const
{
    // An empty array may also mean that the request failed; tryGetPriceAlerts keeps the two apart.
    return orEmpty(tryGetPriceAlerts(userId, std::move(token)), Json::array());
}

QCoro::Task<Json> TradeApiService::createPriceAlert(qint64 userId, QString symbol,
                                                    QString direction, QString token,
                                                    double targetPrice) const
{
    // The answer is handed on unjudged, so the caller has to check whether the alert was accepted.
    // The same holds for updating and deleting one.
    return _send(QStringLiteral("POST"),
                 _path(userPath("/price-alerts"), {QString::number(userId)}), token,
                 alertBody(symbol, direction, targetPrice));
}

QCoro::Task<Json> TradeApiService::updatePriceAlert(qint64 userId, QString alertId, QString symbol,
                                                    QString direction, QString token,
                                                    double targetPrice) const
{
    return _send(QStringLiteral("PUT"),
                 _path(userPath("/price-alerts/{}"), {QString::number(userId), alertId}), token,
                 alertBody(symbol, direction, targetPrice));
}

QCoro::Task<Json> TradeApiService::deletePriceAlert(qint64 userId, QString alertId,
                                                    QString token) const
{
    return _send(QStringLiteral("DELETE"),
                 _path(userPath("/price-alerts/{}"), {QString::number(userId), alertId}), token);
}

// Signals and follow trades

QCoro::Task<Json> TradeApiService::getSignalProviders(QString token) const
{
    // Asks for the first page only, newest first: at most 20 entries are requested, and nothing
    // here fetches a second page.
    const Query query{{QStringLiteral("page"), QStringLiteral("1")},
                      {QStringLiteral("page_size"), QStringLiteral("20")},
                      {QStringLiteral("sort"), QStringLiteral("published_at")},
                      {QStringLiteral("order"), QStringLiteral("desc")}};
    return _request(QStringLiteral("GET"), QStringLiteral("/signals"), token, std::nullopt, query);
}

Json TradeApiService::signalProvidersOf(const Json &envelope)
{
    // Names the keys under which the list is looked for, so a new envelope layout needs its key
    // added here.
    return mapsIn(envelope, {"signals", "providers", "list", "items"});
}

QCoro::Task<Json> TradeApiService::followSignal(QString signalId, QString token) const
{
    return _send(QStringLiteral("POST"), _path(QStringLiteral("/signals/{}/follow"), {signalId}),
                 token);
}

QCoro::Task<Json> TradeApiService::unfollowSignal(QString signalId, QString token) const
{
    // The same path as followSignal; only the method tells the two apart.
    return _send(QStringLiteral("DELETE"), _path(QStringLiteral("/signals/{}/follow"), {signalId}),
                 token);
}

QCoro::Task<Json> TradeApiService::getSignalSubscriptions(QString token) const
{
    return _request(QStringLiteral("GET"), QStringLiteral("/signal-subscriptions"), token);
}

// Builds the body shared by saving a subscription and updating auto-trade. A setting without a
// value is left out, which differs from sending null: null goes out only for the two limits, when
// the shape asks to clear them.
Json TradeApiService::signalPrefsBody(const SignalPrefs &prefs, const Json &providerId,
                                      const SignalPrefsShape &shape)
{
    Json body = Json::object();
    if (shape.includeProviderId)
        body["provider_id"] = providerId;
    if (shape.isFollowing)
        body["is_following"] = *shape.isFollowing;
    if (prefs.autoTrade)
        body["auto_trade"] = *prefs.autoTrade;
    if (prefs.defaultLot)
        body["default_lot"] = *prefs.defaultLot;
    // Clearing wins over a value: with maxAmountClear set and a maxAmount of 500, the body holds
    // null. The daily limit follows the same order.
    if (shape.maxAmountClear)
        body["max_amount"] = nullptr;
    else if (prefs.maxAmount)
        body["max_amount"] = *prefs.maxAmount;
    if (shape.maxDailyClear)
        body["max_daily_trades"] = nullptr;
    else if (prefs.maxDailyTrades)
        body["max_daily_trades"] = *prefs.maxDailyTrades;
    if (prefs.useSignalSlTp)
        body["use_signal_sl_tp"] = *prefs.useSignalSlTp;
    return body;
}

// Checks the texts in the order lot, amount, daily trades and returns the code of the first that
// fails, or none when they pass. Blank fields pass, since they stand for a setting not given.
std::optional<QString> TradeApiService::validateSignalPrefs(const QString &lotText,
                                                            const QString &amountText,
                                                            const QString &dailyText)
{
    const auto positive = [](const QString &text) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok && value > 0;
    };
    const QString lot = lotText.trimmed();
    if (!lot.isEmpty() && !positive(lot))
        return QStringLiteral("invalid_lot");
    const QString amount = amountText.trimmed();
    if (!amount.isEmpty() && !positive(amount))
        return QStringLiteral("invalid_amount");
    const QString daily = dailyText.trimmed();
    if (!daily.isEmpty()) {
        bool ok = false;
        // Read as a whole number, so "2.5" fails; 1 and 500 are the accepted ends, and 501 is
        // refused.
        const qint64 value = daily.toLongLong(&ok);
        if (!ok || value < 1 || value > 500)
            return QStringLiteral("invalid_daily_trades");
    }
    return std::nullopt;
}

QCoro::Task<Json> TradeApiService::saveSignalSubscription(Json providerId, QString token,
                                                          SignalPrefs prefs) const
{
    SignalPrefsShape shape;
    // Saving preferences this way also states that the provider is followed.
    shape.isFollowing = true;
    return _request(QStringLiteral("POST"), QStringLiteral("/signal-subscriptions"), token,
                    signalPrefsBody(prefs, providerId, shape));
}

QCoro::Task<Json> TradeApiService::updateSignalAutoTrade(
    QString providerId, bool autoTrade, std::optional<double> maxAmount, bool maxAmountClear,
    bool maxDailyClear, double defaultLot, std::optional<qint64> maxDailyTrades, QString token,
    std::optional<bool> useSignalSlTp) const
{
    // The values are matched by position, so this order must follow the fields of SignalPrefs;
    // swapping two numeric fields there could still compile and send the lot as the amount.
    // autoTrade and defaultLot have no empty state here and so always go out.
    const SignalPrefs prefs{autoTrade, defaultLot, maxAmount, maxDailyTrades, useSignalSlTp};
    SignalPrefsShape shape;
    // The provider is named in the path, so the body leaves it out and the nullptr passed below is
    // never used.
    shape.includeProviderId = false;
    shape.maxAmountClear = maxAmountClear;
    shape.maxDailyClear = maxDailyClear;
    return _send(QStringLiteral("PUT"),
                 _path(QStringLiteral("/signal-auto-trade/{}"), {providerId}), token,
                 signalPrefsBody(prefs, nullptr, shape));
}

QCoro::Task<Json> TradeApiService::unsubscribeSignalByProvider(QString providerId,
                                                               QString token) const
{
    // Addressed by the provider's id, not by an id of the subscription.
    return _send(QStringLiteral("DELETE"),
                 _path(QStringLiteral("/signal-subscriptions/{}"), {providerId}), token);
}

QCoro::Task<Json> TradeApiService::signalFollowStats(QString token) const
{
    return _request(QStringLiteral("GET"), QStringLiteral("/signal-follow-trades/stats"), token);
}

QCoro::Task<Json> TradeApiService::listSignalFollowTrades(QString token) const
{
    return _request(QStringLiteral("GET"), QStringLiteral("/signal-follow-trades"), token);
}

Json TradeApiService::followTradesOf(const Json &envelope)
{
    // Reads an envelope already received, so it sends nothing and can be used apart from the
    // request.
    return mapsIn(envelope, {"trades", "list", "items"});
}

QCoro::Task<Json> TradeApiService::closeSignalFollowTrade(QString tradeId, QString token) const
{
    return _send(QStringLiteral("POST"),
                 _path(QStringLiteral("/signal-follow-trades/{}/close"), {tradeId}), token);
}

// Announcements and news

QCoro::Task<std::optional<Json>> TradeApiService::tryGetAnnouncements() const
{
    // Announcements are asked for without a token, so they can be read before a login.
    return dataListOf(_request(QStringLiteral("GET"), QStringLiteral("/announcements")));
}

QCoro::Task<Json> TradeApiService::getAnnouncements() const
{
    return orEmpty(tryGetAnnouncements(), Json::array());
}

QCoro::Task<std::optional<Json>> TradeApiService::tryGetNewsArticles(QString lang) const
{
    // The news route is built on the host directly and sent without _request, so what that adds to
    // a request has to be set here by hand.
    QUrl url(ServiceAddresses::apiHost() + QStringLiteral("/api/news/articles"));
    // The language is percent-encoded so that it stays one value: "a&b" goes out as "a%26b" and
    // cannot start another parameter. The encoded text is plain ASCII, which makes fromLatin1
    // lossless.
    url.setQuery(QStringLiteral("limit=20&lang=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(lang)),
                 QUrl::StrictMode);
    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}};
    // The news list is read within the trade client's limits, under its own time-out text.
    return newsOf(HttpClient(_limits, QStringLiteral("news read timeout")), std::move(request));
}

QCoro::Task<Json> TradeApiService::getNewsArticles(QString lang) const
{
    // An outage and a day without news both give an empty array; tryGetNewsArticles returns none
    // for the outage.
    return orEmpty(tryGetNewsArticles(std::move(lang)), Json::array());
}
