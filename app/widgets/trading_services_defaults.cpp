// The application's set of trading services: the login comes from the shell's session, the market
// data from the market-data client, and the trade API through the trade client's sender.
#include "trading_services.h"

#include "screens/shell_session.h"
#include "services/market_api_service.h"
#include "services/trade_api_service.h"
#include "services/zoln_symbols.h"

#include <QPointer>

namespace {

QCoro::Task<Json> products()
{
    co_return co_await MarketApiService::instance().getProducts();
}

QCoro::Task<std::optional<Json>> marketPrices()
{
    co_return co_await MarketApiService::instance().fetchMarketPrices();
}

// A coroutine keeps a reference parameter as a reference, so the caller's text has to live until
// the task is done. The same goes for the other functions here that take references.
QCoro::Task<std::optional<Json>> singlePrice(const QString &symbol)
{
    co_return co_await MarketApiService::instance().getSinglePrice(symbol);
}

// Only the exact text "real" leads to the real accounts. Anything else, such as "Real" or an empty
// text, goes to the simulated ones.
QString prefixOf(const QString &accountType)
{
    return TradeApiService::instance()._prefix(accountType == QLatin1String("real")
                                                   ? QStringLiteral("real")
                                                   : QStringLiteral("simulated"));
}

QCoro::Task<Json> createOrder(const Json &body, const QString &token)
{
    // The account type is read from the order itself, so path and body cannot name different
    // accounts by mistake of a caller. A body without it gives an empty text and so the simulated
    // prefix.
    const QString accountType = JsonText::textOf(body.value("account_type", Json("")));
    co_return co_await TradeApiService::instance()._request(
        QStringLiteral("POST"), prefixOf(accountType) + QStringLiteral("/orders"), token, body);
}

QCoro::Task<Json> previewMargin(const QString &symbol, const QString &side,
                                const QString &accountType, const QString &token,
                                std::optional<qint64> userId, double lots)
{
    Json body = {
        {"symbol", JsonText::toStd(symbol)}, {"side", JsonText::toStd(side)}, {"lots", lots}};
    // Without a user the key is left out, not sent as null.
    if (userId)
        body["user_id"] = *userId;
    // The body carries the type as it was given, while the path uses the one prefixOf settles on:
    // an empty type stays empty here but takes the simulated path.
    body["account_type"] = JsonText::toStd(accountType);
    co_return co_await TradeApiService::instance()._request(
        QStringLiteral("POST"), prefixOf(accountType) + QStringLiteral("/margin/preview"), token,
        body);
}

// User 42 gives "/users/42/favorites". There is no account prefix, so the list is the same for
// real and simulated accounts.
QString favoritesPath(qint64 userId)
{
    return QStringLiteral("/users/%1/favorites").arg(userId);
}

// Entries that are no objects or have no symbol are skipped: [{"symbol":"EURUSD"}, 5, {}] gives
// just EURUSD. An answer without a "data" array gives an empty list, so a caller cannot tell a
// failed request from a user without favorites.
QCoro::Task<QStringList> favorites(qint64 userId, const QString &token)
{
    const Json answer = co_await TradeApiService::instance()._request(QStringLiteral("GET"),
                                                                      favoritesPath(userId), token);
    QStringList symbols;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_array())
        co_return symbols;
    for (const Json &entry : *data) {
        if (!entry.is_object())
            continue;
        const QString symbol = JsonText::textOf(entry.value("symbol", Json("")));
        if (!symbol.isEmpty())
            symbols << symbol;
    }
    co_return symbols;
}

// Adding posts the symbol in the body to the list's path. Removing sends no body and puts the
// symbol at the end of the path: for user 42 and EURUSD, "/users/42/favorites/EURUSD".
QCoro::Task<bool> changeFavorite(qint64 userId, const QString &symbol, const QString &token,
                                 bool add)
{
    // Method, path and body are made before the wait (GCC 12 cannot keep string literals of a
    // conditional in the coroutine frame).
    const QString method = add ? QString::fromLatin1("POST") : QString::fromLatin1("DELETE");
    QString path = favoritesPath(userId);
    std::optional<Json> body;
    if (add)
        body = Json{{"symbol", JsonText::toStd(symbol)}};
    else
        path += QLatin1Char('/') + TradeApiService::segment(symbol);
    const Json answer = co_await TradeApiService::instance()._request(method, path, token, body);
    // Only a JSON true counts as success, not 1 or "true". The object test comes first because
    // value() throws on anything else.
    const bool ok = answer.is_object() && answer.value("success", Json(false)) == Json(true);
    co_return ok;
}

} // namespace

// Fills the shared set in place, so a second call replaces the functions of the first, including
// the session they read.
void TradingServices::useApplicationServices(const ShellSession &session)
{
    TradingServices &services = current();
    // The set does not own the session and may outlive it. Once the session is gone, login()
    // answers with a default TradingLogin instead of reading a dead object.
    QPointer<const ShellSession> source(&session);
    services.login = [source] {
        TradingLogin login;
        if (!source)
            return login;
        // Read anew at each call, so callers get the login of that moment and not the one at
        // set-up.
        const LoginSnapshot snapshot = source->login();
        login.isLoggedIn = snapshot.isLoggedIn;
        login.userId = snapshot.userId;
        login.token = snapshot.token;
        login.isDemo = snapshot.isDemo;
        login.accountNumber = snapshot.accountNumber;
        return login;
    };
    // The leading :: is needed: inside this member function the bare name would mean the member
    // being assigned, not the function above.
    services.products = ::products;
    services.marketPrices = ::marketPrices;
    services.singlePrice = ::singlePrice;
    services.digits = [](const QString &symbol) { return int(ZolnSymbols::digits(symbol)); };
    services.basePrice = [](const QString &symbol) { return ZolnSymbols::basePrice(symbol); };
    services.createOrder = ::createOrder;
    services.previewMargin = ::previewMargin;
    services.favorites = ::favorites;
    services.changeFavorite = ::changeFavorite;
}
