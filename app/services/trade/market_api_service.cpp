/*
 * Fetches candles, quotes and products and turns the replies into checked Json. Requests go
 * through _getObject, which yields a JSON object or nothing; its callers then require a successful
 * answer with a non-null data member of the right type. Candles are tested further in
 * getKlinePage, where a malformed element fails the whole page but an unusable bar is only left
 * out. Failures come back as an empty or absent value, and lastKlineEmpty keeps the outcome of the
 * candle request that finished last.
 */
#include "services/trade/market_api_service.h"

#include "base/diagnostics.h"
#include "base/service_addresses.h"
#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"

#include <QUrl>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The answer must be an object, which _getObject guarantees. A data member of null counts as
// absent.
bool hasData(const Json &answer)
{
    const auto it = answer.find("data");
    return it != answer.end() && !it->is_null();
}

// The candle map of one element, or none when the element fails the whole page.
std::optional<Json> candleOf(const Json &element)
{
    if (!element.is_object())
        return std::nullopt;
    // A time that is no integer fails the page, whereas an integer out of range costs only its own
    // candle in getKlinePage.
    const auto time = element.find("time");
    if (time == element.end() || !time->is_number_integer())
        return std::nullopt;
    // A missing or non-boolean flag becomes null rather than false, so that unknown stays distinct
    // from not closed.
    const auto closed = element.find("is_closed");
    return Json{
        {"time", *time},
        {"open", MarketApiService::priceOf(element, "open")},
        {"high", MarketApiService::priceOf(element, "high")},
        {"low", MarketApiService::priceOf(element, "low")},
        {"close", MarketApiService::priceOf(element, "close")},
        {"is_closed", closed != element.end() && closed->is_boolean() ? *closed : Json(nullptr)},
    };
}

void dropLine(const QString &symbol, int dropped, const char *what)
{
    if (dropped > 0)
        Diagnostics::debugLine(QStringLiteral("MarketApi"),
                               QStringLiteral("kline %1: dropped %2 %3")
                                   .arg(symbol)
                                   .arg(dropped)
                                   .arg(QLatin1String(what)));
}

// A price member as the service wrote it: the number, else its text read as a number (which may
// be "inf", "nan" or negative); 0 when absent or unreadable.
double writtenPrice(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return 0;
    if (it->is_number())
        return it->get<double>();
    bool ok = false;
    const double value = JsonText::textOf(*it).trimmed().toDouble(&ok);
    return ok ? value : 0;
}

const char *const candlePrices[] = {"open", "high", "low", "close"};

// A price written as infinity, NaN or past maxPrice: no bar the chart could scale to.
bool absurdPrices(const Json &element)
{
    // Reads the raw element, because in the finished candle priceOf has already put 0 in place of
    // each price that isPrice rejects.
    for (const char *key : candlePrices) {
        const double written = writtenPrice(element, key);
        if (!std::isfinite(written) || std::abs(written) > MarketApiService::maxPrice)
            return true;
    }
    return false;
}

// Expects a candle built by candleOf, which sets all four prices as numbers; the const [] must not
// meet a missing key.
bool allAboveZero(const Json &candle)
{
    for (const char *key : candlePrices)
        if (!MarketApiService::isPrice(candle[key].get<double>()))
            return false;
    return true;
}

} // namespace

// Zero stands for a price that is absent, unreadable or rejected by isPrice, so a caller has one
// value to test for.
double MarketApiService::priceOf(const Json &map, const char *key)
{
    const double written = writtenPrice(map, key);
    return isPrice(written) ? written : 0;
}

bool MarketApiService::candleTimeInRange(qint64 epochSeconds)
{
    constexpr qint64 yearOne = -62'135'596'800;       // 0001-01-01T00:00:00Z
    constexpr qint64 endOfYear9999 = 253'402'300'799; // 9999-12-31T23:59:59Z
    // Both ends are included. A time given in milliseconds, such as 1'700'000'000'000, lies past
    // the upper end and fails.
    return epochSeconds >= yearOne && epochSeconds <= endOfYear9999;
}

std::optional<qint64> MarketApiService::heldCandleTime(const Json &time)
{
    if (!time.is_number_integer())
        return std::nullopt;
    // Checked before the conversion to a signed number, which would wrap: 18446744073709551615
    // would turn into -1 and pass the range check as a second before 1970.
    if (time.is_number_unsigned() &&
        time.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    const qint64 seconds = time.get<qint64>();
    return candleTimeInRange(seconds) ? std::optional<qint64>(seconds) : std::nullopt;
}

MarketApiService &MarketApiService::instance()
{
    static MarketApiService service;
    return service;
}

QString MarketApiService::periodToInterval(const QString &period)
{
    static const QHash<QString, QString> intervals{
        {QStringLiteral("M1"), QStringLiteral("1min")},
        {QStringLiteral("M5"), QStringLiteral("5min")},
        {QStringLiteral("M15"), QStringLiteral("15min")},
        {QStringLiteral("M30"), QStringLiteral("30min")},
        {QStringLiteral("H1"), QStringLiteral("1h")},
        {QStringLiteral("H4"), QStringLiteral("4h")},
        {QStringLiteral("D1"), QStringLiteral("1day")},
        {QStringLiteral("W1"), QStringLiteral("1week")},
    };
    // The match is exact and case-sensitive; an unlisted period, "m5" included, gets hourly
    // candles rather than an error.
    return intervals.value(period, QStringLiteral("1h"));
}

// For "eur/usd", "1h" and 200 the URL ends in kline/EUR%2FUSD?interval=1h&output_size=200;
// end_time is added only when the caller gives one.
QString MarketApiService::klineUrl(const QString &symbol, std::optional<qint64> endTime,
                                   const QString &interval, int count)
{
    // Every value is percent-encoded, so that a symbol holding "/", "?" or "&" stays itself.
    QString url = ServiceAddresses::marketHost() + QStringLiteral("/api/v1/market/kline/") +
                  encoded(symbol.toUpper()) + QStringLiteral("?interval=") + encoded(interval) +
                  QStringLiteral("&output_size=") + QString::number(count);
    if (endTime)
        url += QStringLiteral("&end_time=") + QString::number(*endTime);
    return url;
}

// Only the time for the body and its error text vary by call; the other limits are common to all
// requests of this service.
HttpClient MarketApiService::_httpClient(std::chrono::milliseconds body,
                                         const QString &timeoutText) const
{
    return HttpClient(HttpLimits{_limits.connect, _limits.headers, body, _limits.bodyBytes},
                      timeoutText);
}

QCoro::Task<std::optional<Json>> MarketApiService::_getObject(QString url,
                                                              std::chrono::milliseconds body,
                                                              QString timeoutText,
                                                              bool anyStatus) const
{
    HttpRequest request;
    // Strict mode turns a malformed URL down instead of repairing it into a different address.
    request.url = QUrl(url, QUrl::StrictMode);
    if (!request.url.isValid())
        co_return std::nullopt;
    // The temporary client lives until this whole expression ends, so send can use its limits
    // after it resumes.
    const HttpReply reply = co_await _httpClient(body, timeoutText).send(std::move(request));
    // With anyStatus an error status still gets its body parsed, and the caller judges the answer
    // by its content.
    if (!reply.received() || (!anyStatus && reply.status != 200))
        co_return std::nullopt;
    Json answer = JsonText::parse(reply.body);
    if (answer.is_discarded() || !answer.is_object())
        co_return std::nullopt;
    co_return answer;
}

// A failed read gives no candles and leaves emptySeries unset by this function; an answer whose
// list holds no usable candle sets it to true.
QCoro::Task<KlinePage> MarketApiService::getKlinePage(QString symbol, std::optional<qint64> endTime,
                                                      QString interval, int count)
{
    const auto answer =
        co_await _getObject(klineUrl(symbol, endTime, interval, count), _limits.body,
                            QStringLiteral("kline read timeout"), false);
    KlinePage page;
    if (!answer) {
        // This member is shared by overlapping requests and written after the wait, so it tells of
        // whichever finished last; emptySeries belongs to its own page.
        lastKlineEmpty = false;
        co_return page;
    }
    // Taken before the success check, because a refused answer or one without data still passes
    // has_more on.
    const auto more = answer->find("has_more");
    const std::optional<bool> hasMore = more != answer->end() && more->is_boolean()
                                            ? std::optional<bool>(more->get<bool>())
                                            : std::nullopt;
    if (!TradeApiService::succeeded(*answer) || !hasData(*answer)) {
        lastKlineEmpty = false;
        Diagnostics::debugLine(QStringLiteral("MarketApi"),
                               LanguageService::tt(QStringLiteral("kline_api_error")));
        page.hasMore = hasMore;
        co_return page;
    }
    const Json &data = (*answer)["data"];
    if (!data.is_array()) {
        lastKlineEmpty = false;
        co_return page;
    }
    int dropped = 0, outOfRange = 0, absurd = 0;
    for (const Json &element : data) {
        const auto candle = candleOf(element);
        if (!candle) {
            lastKlineEmpty = false;
            // A fresh page discards the candles gathered so far, so that part of a series is not
            // mistaken for the whole.
            co_return KlinePage{};
        }
        // The first test that applies decides, so each element is counted once: a bar with a bad
        // time and a zero price counts only as out of range.
        if (!heldCandleTime((*candle)["time"]))
            ++outOfRange;
        else if (absurdPrices(element))
            ++absurd;
        else if (allAboveZero(*candle))
            page.candles.push_back(*candle);
        else
            ++dropped;
    }
    dropLine(symbol, dropped, "zero-value candle(s)");
    dropLine(symbol, outOfRange, "candle(s) with a time out of range");
    dropLine(symbol, absurd, "candle(s) with a price that is no number or out of range");
    // Judged by what was kept: three elements that all have a close of 0 make an empty series.
    lastKlineEmpty = page.candles.empty();
    page.emptySeries = page.candles.empty();
    page.hasMore = hasMore;
    co_return page;
}

QCoro::Task<Json> MarketApiService::getKline(QString symbol, QString interval, int count)
{
    const KlinePage page = co_await getKlinePage(symbol, std::nullopt, interval, count);
    // The page's flags are lost here, so a failed read looks the same as an empty series.
    co_return page.candles;
}

QCoro::Task<Json> MarketApiService::getMarketPrices() const
{
    std::optional<Json> prices = co_await fetchMarketPrices();
    if (!prices)
        prices = Json::object();
    co_return *prices;
}

QCoro::Task<std::optional<Json>> MarketApiService::fetchMarketPrices() const
{
    const auto answer = co_await _getObject(
        ServiceAddresses::marketHost() + QStringLiteral("/api/v1/market/prices"), _limits.body,
        QStringLiteral("prices read timeout"), false);
    if (!answer || !TradeApiService::succeeded(*answer) || !hasData(*answer) ||
        !(*answer)["data"].is_object())
        co_return std::nullopt;
    Json prices = Json::object();
    // An entry that is no object is left out without failing the other quotes.
    for (const auto &[symbol, quote] : (*answer)["data"].items())
        if (quote.is_object())
            prices[symbol] = quote;
    co_return prices;
}

QCoro::Task<std::optional<Json>> MarketApiService::getMarketPrice(QString symbol) const
{
    // Reads the complete price list for one symbol; a failed read and an unlisted symbol both give
    // none.
    const Json prices = co_await getMarketPrices();
    const auto it = prices.find(JsonText::toStd(symbol.toUpper()));
    if (it == prices.end())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<std::optional<Json>> MarketApiService::getSinglePrice(QString symbol) const
{
    // Any HTTP status is accepted here, so the checks below decide alone. The body has a limit of
    // its own, singlePriceBody.
    const auto answer =
        co_await _getObject(ServiceAddresses::marketHost() +
                                QStringLiteral("/api/v1/market/price/") + encoded(symbol.toUpper()),
                            _limits.singlePriceBody, QStringLiteral("price read timeout"), true);
    if (!answer || !TradeApiService::succeeded(*answer) || !hasData(*answer) ||
        !(*answer)["data"].is_object())
        co_return std::nullopt;
    co_return (*answer)["data"];
}

QCoro::Task<Json> MarketApiService::getProducts() const
{
    const auto answer =
        co_await _getObject(ServiceAddresses::apiHost() + QStringLiteral("/api/v1/products"),
                            _limits.body, QStringLiteral("products read timeout"), false);
    Json products = Json::array();
    if (!answer || !TradeApiService::succeeded(*answer) || !hasData(*answer) ||
        !(*answer)["data"].is_array())
        co_return products;
    // A malformed product becomes an empty object instead of being skipped, so the array keeps the
    // length and positions of the service's list.
    for (const Json &element : (*answer)["data"])
        products.push_back(element.is_object() ? element : Json::object());
    co_return products;
}
