// The application's set of trading services: the login comes from the shell's session, the trade
// API through the trade client's sender, and the market data through one small GET per request.
#include "trading_services.h"

#include "screens/shell_session.h"
#include "services/http_client.h"
#include "services/service_addresses.h"
#include "services/trade_api_service.h"
#include "services/zoln_symbols.h"

#include <QPointer>

namespace {

// One GET answering the decoded JSON object of a 200 reply, or none for any failure; a failure
// is thus told apart from an answer that holds nothing.
QCoro::Task<std::optional<Json>> getObject(QString url, std::chrono::milliseconds bodyLimit)
{
    HttpLimits limits;
    limits.connect = std::chrono::seconds(10);
    limits.body = bodyLimit;
    HttpRequest request;
    request.url = QUrl(url);
    const HttpReply reply = co_await HttpClient(limits).send(request);
    if (!reply.received() || reply.status != 200)
        co_return std::nullopt;
    Json body = JsonText::parse(reply.body);
    if (!body.is_object())
        co_return std::nullopt;
    co_return body;
}

// The `data` of a successful answer, or none.
std::optional<Json> dataOf(const std::optional<Json> &answer)
{
    if (!answer || answer->value("success", Json(false)) != Json(true))
        return std::nullopt;
    const auto data = answer->find("data");
    if (data == answer->end())
        return std::nullopt;
    return *data;
}

QCoro::Task<Json> products()
{
    const std::optional<Json> data =
        dataOf(co_await getObject(ServiceAddresses::apiHost() + QStringLiteral("/api/v1/products"),
                                  std::chrono::seconds(20)));
    Json list = Json::array();
    if (!data || !data->is_array())
        co_return list;
    for (const Json &entry : *data)
        list.push_back(entry.is_object() ? entry : Json::object());
    co_return list;
}

QCoro::Task<std::optional<Json>> marketPrices()
{
    const std::optional<Json> answer =
        co_await getObject(ServiceAddresses::marketHost() + QStringLiteral("/api/v1/market/prices"),
                           std::chrono::seconds(20));
    const std::optional<Json> data = dataOf(answer);
    if (!data || !data->is_object())
        co_return std::nullopt;
    Json map = Json::object();
    for (auto it = data->begin(); it != data->end(); ++it)
        if (it.value().is_object())
            map[it.key()] = it.value();
    co_return map;
}

QCoro::Task<std::optional<Json>> singlePrice(const QString &symbol)
{
    const std::optional<Json> data = dataOf(co_await getObject(
        ServiceAddresses::marketHost() + QStringLiteral("/api/v1/market/price/") +
            TradeApiService::segment(symbol.toUpper()),
        std::chrono::seconds(8)));
    if (!data || !data->is_object())
        co_return std::nullopt;
    co_return data;
}

QString prefixOf(const QString &accountType)
{
    return TradeApiService::instance()._prefix(accountType == QLatin1String("real")
                                                   ? QStringLiteral("real")
                                                   : QStringLiteral("simulated"));
}

QCoro::Task<Json> createOrder(const Json &body, const QString &token)
{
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
    if (userId)
        body["user_id"] = *userId;
    body["account_type"] = JsonText::toStd(accountType);
    co_return co_await TradeApiService::instance()._request(
        QStringLiteral("POST"), prefixOf(accountType) + QStringLiteral("/margin/preview"), token,
        body);
}

QString favoritesPath(qint64 userId)
{
    return QStringLiteral("/users/%1/favorites").arg(userId);
}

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
    const bool ok = answer.is_object() && answer.value("success", Json(false)) == Json(true);
    co_return ok;
}

} // namespace

void TradingServices::useApplicationServices(const ShellSession &session)
{
    TradingServices &services = current();
    QPointer<const ShellSession> source(&session);
    services.login = [source] {
        TradingLogin login;
        if (!source)
            return login;
        const LoginSnapshot snapshot = source->login();
        login.isLoggedIn = snapshot.isLoggedIn;
        login.userId = snapshot.userId;
        login.token = snapshot.token;
        login.isDemo = snapshot.isDemo;
        login.accountNumber = snapshot.accountNumber;
        return login;
    };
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
