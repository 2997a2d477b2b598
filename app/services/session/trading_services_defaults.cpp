// The application's set of trading services: the login comes from the shell's session, the market
// data from the market-data client, and the orders, margin and favourites from the trade client.
#include "services/session/trading_services.h"

#include "services/account/timezone_utils.h"
#include "services/session/shell_session.h"
#include "services/trade/market_api_service.h"
#include "services/trade/trade_api_service.h"
#include "services/trade/zoln_symbols.h"

namespace {

// A failed read and a service without products both come back as an empty array, so a caller
// cannot tell them apart here.
QCoro::Task<Json> products()
{
    co_return co_await MarketApiService::instance().getProducts();
}

// No value means the prices could not be read; an empty object is a good answer that lists no
// quotes.
QCoro::Task<std::optional<Json>> marketPrices()
{
    co_return co_await MarketApiService::instance().fetchMarketPrices();
}

// The symbol is taken by value, as are the arguments below: the coroutine may suspend at co_await,
// and a reference to a caller's temporary could be dead when it resumes.
QCoro::Task<std::optional<Json>> singlePrice(QString symbol)
{
    co_return co_await MarketApiService::instance().getSinglePrice(symbol);
}

QCoro::Task<Json> createOrder(Json body, QString token)
{
    co_return co_await TradeApiService::instance().createOrder(body, token);
}

QCoro::Task<std::optional<QSet<QString>>> knownOrderIds(qint64 userId, QString accountType,
                                                        QString token)
{
    co_return co_await TradeApiService::instance().knownOrderIds(userId, accountType, token);
}

QCoro::Task<Json> previewMargin(QString symbol, QString side, QString accountType, QString token,
                                std::optional<qint64> userId, double lots)
{
    co_return co_await TradeApiService::instance().previewMargin(symbol, side, accountType, token,
                                                                 userId, lots);
}

QCoro::Task<QStringList> favorites(qint64 userId, QString token)
{
    co_return co_await TradeApiService::instance().getFavorites(userId, token);
}

QCoro::Task<bool> changeFavorite(qint64 userId, QString symbol, QString token, bool add)
{
    const TradeApiService &api = TradeApiService::instance();
    if (add)
        co_return co_await api.addFavorite(userId, symbol, token);
    co_return co_await api.removeFavorite(userId, symbol, token);
}

} // namespace

// Overwrites the entries of the set that current() returns. Calling it again with another session
// replaces the login source, but the connection to the earlier session stays for as long as that
// session lives.
void TradingServices::useApplicationServices(const ShellSession &session)
{
    TradingServices &services = current();
    services.login = loginSourceOf(session);
    // The leading :: is needed: inside this member function a bare products would find the member
    // of TradingServices before the function above.
    services.products = ::products;
    services.marketPrices = ::marketPrices;
    services.singlePrice = ::singlePrice;
    services.digits = [](const QString &symbol) { return int(ZolnSymbols::digits(symbol)); };
    services.basePrice = [](const QString &symbol) { return ZolnSymbols::basePrice(symbol); };
    services.createOrder = ::createOrder;
    services.knownOrderIds = ::knownOrderIds;
    services.previewMargin = ::previewMargin;
    services.favorites = ::favorites;
    services.changeFavorite = ::changeFavorite;
    services.syncTimezone = TimezoneUtils::syncFromServer;
    // The unique connection keeps a repeated call with the same session from adding a second link,
    // so one login change reaches the notifier once.
    QObject::connect(&session, &ShellSession::loginChanged, &loginNotifier(),
                     &TradingLoginNotifier::changed, Qt::UniqueConnection);
}
