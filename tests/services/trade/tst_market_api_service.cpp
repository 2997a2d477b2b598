/*
 * Drives the market service against a local HTTP double and checks what candle pages, quotes,
 * price maps and product lists come out of good, malformed, refused, slow and oversized answers.
 * Most tests set a fault on one route, await the call through waitWithin and compare the result;
 * the outer optional stands for an answer in time, the value inside for its content. The double is
 * shared by all tests, and its faults and recorded requests are cleared before each one. The flag
 * lastKlineEmpty lives on the shared service and is not cleared, so the tests that read it set it
 * first.
 */
#include "services/trade/market_api_service.h"

#include "async_wait.h"
#include "service_double.h"
#include "test_env.h"

#include <QTest>

#include <memory>

namespace {

// Both arguments are pasted in as raw JSON, so a row can send a wrong type: "true" with its own
// quotes becomes a text where a bool belongs.
QByteArray candleBody(const QByteArray &candles, const QByteArray &more = "true")
{
    return R"({"success":true,"has_more":)" + more + R"(,"data":)" + candles + "}";
}

} // namespace

class TestMarketApiService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void klinePage_data();
    void klinePage();
    void klineFromTheDouble();
    void klineAddressIsEncoded();
    void prices_data();
    void prices();
    void marketPriceByUpperCase();
    void singlePrice_data();
    void singlePrice();
    void symbolWithSlashReachesItsRoute();
    void products_data();
    void products();
    void slowBodyEndsEmpty();
    void answersPastTheirLimitEndEmpty();
    void periodToInterval_data();
    void periodToInterval();
    void priceOf_data();
    void priceOf();

private:
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    // Built together with the test object, before initTestCase runs, which is why its limits are
    // handed over later through setLimits.
    MarketApiService _market;
};

// The body limits of 300 ms are kept far below the 3000 ms delay used in slowBodyEndsEmpty, so
// that test can tell an end by the limit from an end by the server.
void TestMarketApiService::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    MarketApiService::Limits limits;
    limits.connect = std::chrono::seconds(3);
    limits.headers = std::chrono::seconds(3);
    limits.body = std::chrono::milliseconds(300);
    limits.singlePriceBody = std::chrono::milliseconds(300);
    _market.setLimits(limits);
}

void TestMarketApiService::init()
{
    // Qt Test calls this before each data row too, so a fault left unused by one row cannot answer
    // the next, and the request counts start from zero.
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->clearRequests());
}

// The column emptyFlag is true only in rows where a successful answer leaves no usable candle. A
// failed page has an empty candle list as well, but its flag is false, which lets a caller tell
// "no more history" from "the request went wrong".
void TestMarketApiService::klinePage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("candles"); // expected candle list
    QTest::addColumn<QString>("hasMore");    // "true", "false" or "none"
    QTest::addColumn<bool>("emptyFlag");

    // Prices sent as text are read as numbers, blanks around them included: " 1.08 " gives 1.08
    // and "1.0850" gives 1.085.
    QTest::newRow("numbers as text, has_more false")
        << 200
        << candleBody(
               R"([{"time":100,"open":"1.0850","high":"1.09","low":" 1.08 ","close":1.0855,"is_closed":true}])",
               "false")
        << QByteArray(
               R"([{"time":100,"open":1.085,"high":1.09,"low":1.08,"close":1.0855,"is_closed":true}])")
        << "false" << false;
    // Only the candle with the null price is lost. In the other one, is_closed holds the text
    // "yes", which is no bool and so becomes null instead of being taken for true or costing the
    // candle.
    QTest::newRow("null low is dropped, no bool is_closed is null")
        << 200
        << candleBody(
               R"([{"time":100,"open":1,"high":2,"low":null,"close":1.5},{"time":160,"open":1,"high":2,"low":0.5,"close":1.5,"is_closed":"yes"}])")
        << QByteArray(
               R"([{"time":160,"open":1.0,"high":2.0,"low":0.5,"close":1.5,"is_closed":null}])")
        << "true" << false;
    // A candle whose prices are all 0 is unusable. Dropping it leaves nothing, so the page counts
    // as an empty series although the service did send an element.
    QTest::newRow("only unusable candles: empty series")
        << 200 << candleBody(R"([{"time":100,"open":0,"high":0,"low":0,"close":0}])")
        << QByteArray("[]") << "true" << true;
    QTest::newRow("success with no candles: empty series")
        << 200 << candleBody("[]") << QByteArray("[]") << "true" << true;
    // The fraction in 160.5 costs the whole page: the sound candle at 100 is lost too, and
    // has_more, sent as true, comes out as none. An integer time out of range, as in the next row,
    // costs just its own candle.
    QTest::newRow("time with a fraction fails the page")
        << 200
        << candleBody(
               R"([{"time":100,"open":1,"high":1,"low":1,"close":1},{"time":160.5,"open":1,"high":1,"low":1,"close":1}])")
        << QByteArray("[]") << "none" << false;
    // 9223372036854775808 is 2^63, one more than a signed 64-bit number holds, and
    // 18446744073709551615 is 2^64 - 1; a careless conversion would turn them into negative times.
    // The value 253402300800 fits into 64 bits easily and is dropped all the same, so the accepted
    // range is narrower than the type. Only the candle at 100 remains.
    QTest::newRow("times the terminal cannot hold are dropped")
        << 200
        << candleBody(
               R"([{"time":-9223372036854775000,"open":1,"high":1,"low":1,"close":1},{"time":100,"open":1,"high":1,"low":1,"close":1},{"time":9223372036854775000,"open":1,"high":1,"low":1,"close":1},{"time":9223372036854775808,"open":1,"high":1,"low":1,"close":1},{"time":18446744073709551615,"open":1,"high":1,"low":1,"close":1},{"time":253402300800,"open":1,"high":1,"low":1,"close":1}])")
        << QByteArray(
               R"([{"time":100,"open":1.0,"high":1.0,"low":1.0,"close":1.0,"is_closed":null}])")
        << "true" << false;
    // Dropping by range ends like dropping by price: the answer was a success, so a page left
    // without candles is an empty series and no failure.
    QTest::newRow("only times out of range: empty series")
        << 200
        << candleBody(R"([{"time":9223372036854775808,"open":1,"high":1,"low":1,"close":1}])")
        << QByteArray("[]") << "true" << true;
    // One such bar scaled the whole chart to nothing: it is left out, the page keeps the others.
    QTest::newRow("prices that are no number or absurd are dropped")
        << 200
        << candleBody(
               R"([{"time":100,"open":1,"high":"inf","low":1,"close":1},{"time":160,"open":1,"high":1,"low":1,"close":"nan"},{"time":220,"open":1,"high":1e300,"low":1,"close":1},{"time":280,"open":-1e300,"high":1,"low":1,"close":1},{"time":340,"open":1,"high":1,"low":"-1","close":1},{"time":400,"open":1,"high":2,"low":0.5,"close":1.5}])")
        << QByteArray(
               R"([{"time":400,"open":1.0,"high":2.0,"low":0.5,"close":1.5,"is_closed":null}])")
        << "true" << false;
    // An element of the wrong type is treated like a time with a fraction: it fails the page and
    // is not skipped as an unusable candle would be.
    QTest::newRow("element that is no object fails the page")
        << 200 << candleBody(R"([5])") << QByteArray("[]") << "none" << false;
    QTest::newRow("data that is no list fails")
        << 200 << candleBody(R"({"time":1})") << QByteArray("[]") << "none" << false;
    // The raw string keeps its inner quotes, so the body holds a text. The page stays good and
    // keeps its candle; only has_more is left unset.
    QTest::newRow("has_more as text is none")
        << 200 << candleBody(R"([{"time":100,"open":1,"high":1,"low":1,"close":1}])", R"("true")")
        << QByteArray(
               R"([{"time":100,"open":1.0,"high":1.0,"low":1.0,"close":1.0,"is_closed":null}])")
        << "none" << false;
    // The has_more of a refused answer is still passed on, but the missing candles do not make it
    // an empty series, so the flag stays false.
    QTest::newRow("refused answer keeps has_more")
        << 200 << QByteArray(R"({"success":false,"has_more":false})") << QByteArray("[]") << "false"
        << false;
    // The body alone would pass as a successful empty series. The status decides here, unlike in
    // getSinglePrice, which does not look at it.
    QTest::newRow("404") << 404 << candleBody("[]") << QByteArray("[]") << "none" << false;
    QTest::newRow("JSON list") << 200 << QByteArray("[]") << QByteArray("[]") << "none" << false;
}

void TestMarketApiService::klinePage()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, candles);
    QFETCH(QString, hasMore);
    QFETCH(bool, emptyFlag);
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/market/kline/{symbol}"),
                              QStringLiteral("status"),
                              Json{{"status", status}, {"body", body.toStdString()}}));
    // Set to the opposite of what is expected, so a call that leaves the flag untouched fails the
    // comparison below.
    _market.lastKlineEmpty = !emptyFlag;
    const auto page = waitWithin(
        _market.getKlinePage(QStringLiteral("EURUSD"), std::nullopt, QStringLiteral("1h"), 10));
    QVERIFY(page);
    // Dumps are stricter than values: 1 and 1.0 are equal as numbers but differ as text, so this
    // also requires that integer prices come out as floating-point numbers.
    QCOMPARE(page->candles.dump(), JsonText::parse(candles).dump());
    // Folds the three states of the optional bool into one text, so that an unset has_more is not
    // mistaken for false.
    QCOMPARE(page->hasMore ? (*page->hasMore ? QStringLiteral("true") : QStringLiteral("false"))
                           : QStringLiteral("none"),
             hasMore);
    QCOMPARE(_market.lastKlineEmpty, emptyFlag);
    QCOMPARE(page->emptySeries, emptyFlag); // the request's own status agrees with the flag
}

void TestMarketApiService::klineFromTheDouble()
{
    const auto page = waitWithin(
        _market.getKlinePage(QStringLiteral("xauusd"), std::nullopt, QStringLiteral("1h"), 50));
    QVERIFY(page);
    QCOMPARE(page->candles.size(), size_t(50));
    QCOMPARE(page->hasMore, std::optional<bool>(true));
    // Candles run from oldest to newest, so the front of this page is where the next, older page
    // has to stop.
    const qint64 oldest = page->candles.front()["time"].get<qint64>();
    // Asking for an end one second before the oldest candle keeps the pages from sharing it. The
    // newest candle of the older page is then checked to lie before that time.
    const auto older = waitWithin(
        _market.getKlinePage(QStringLiteral("XAUUSD"), oldest - 1, QStringLiteral("1h"), 20));
    QVERIFY(older);
    QCOMPARE(older->candles.size(), size_t(20));
    QVERIFY(older->candles.back()["time"].get<qint64>() < oldest);
    const Json candles = waitWithin(_market.getKline(QStringLiteral("EURUSD"),
                                                     MarketApiService::periodToInterval("M5"), 3))
                             .value_or(Json());
    QCOMPARE(candles.size(), size_t(3));
    // M5 is turned into the interval 5min, and neighbouring candles lie 300 apart, which is five
    // minutes in seconds.
    QCOMPARE(candles[1]["time"].get<qint64>() - candles[0]["time"].get<qint64>(), qint64(300));
}

void TestMarketApiService::klineAddressIsEncoded()
{
    // The symbol is put in upper case and percent-encoded, so a?b&c becomes A%3FB%26C. Left as it
    // is, its question mark would end the path and start the query.
    const QString url =
        MarketApiService::klineUrl(QStringLiteral("a?b&c"), 1700000000, QStringLiteral("1h"), 1000);
    QCOMPARE(url,
             _double->baseUrl() +
                 "/api/v1/market/kline/A%3FB%26C?interval=1h&output_size=1000&end_time=1700000000");
    // The result is not looked at, since only the request recorded by the double matters. An
    // unencoded slash in the symbol would split the path and miss the route with its single
    // {symbol} part.
    waitWithin(_market.getKlinePage(QStringLiteral("btc/usdt&x=1"), std::nullopt,
                                    QStringLiteral("1h"), 5));
    const Json seen = _double->requests();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0]["route"].get<std::string>(), std::string("/api/v1/market/kline/{symbol}"));
    QCOMPARE(seen[0]["params"]["symbol"].get<std::string>(), std::string("BTC/USDT&X=1"));
    // Without an end time the query has no end_time at all, rather than an empty or zero one.
    QCOMPARE(seen[0]["query"].dump(), std::string(R"([["interval","1h"],["output_size","5"]])"));
}

void TestMarketApiService::prices_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("symbols");
    // The empty object of XAUUSD is kept: an entry is skipped for not being an object, not for
    // lacking prices.
    QTest::newRow("entries that are no object are skipped")
        << QByteArray(
               R"({"success":true,"data":{"EURUSD":{"bid":1.1,"ask":1.2},"BAD":5,"NUL":null,"XAUUSD":{}}})")
        << QStringList{"EURUSD", "XAUUSD"};
    QTest::newRow("data that is a list")
        << QByteArray(R"({"success":true,"data":[1]})") << QStringList{};
    // The text "true" does not count as success, so only a real bool lets the data through.
    QTest::newRow("not successful")
        << QByteArray(R"({"success":"true","data":{"A":{}}})") << QStringList{};
    QTest::newRow("malformed") << QByteArray(R"({"success":tr)") << QStringList{};
}

void TestMarketApiService::prices()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, symbols);
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/market/prices"), QStringLiteral("status"),
                              Json{{"body", body.toStdString()}}));
    const Json prices = waitWithin(_market.getMarketPrices()).value_or(Json());
    // A timeout puts a null value in here, which is no object, so this line fails then too. The
    // rows expecting no symbols could otherwise pass without an answer.
    QVERIFY(prices.is_object());
    QStringList seen;
    for (const auto &[symbol, quote] : prices.items())
        seen << QString::fromStdString(symbol);
    QCOMPARE(seen, symbols);
}

void TestMarketApiService::marketPriceByUpperCase()
{
    const auto quote = waitWithin(_market.getMarketPrice(QStringLiteral("eurusd")));
    // Two levels are checked: the call ended in time, and it found a quote. The quote is listed
    // under EURUSD, so the lower-case name must have been raised before the look-up.
    QVERIFY(quote && *quote);
    const Json &q = **quote;
    QCOMPARE(q["symbol"].get<std::string>(), std::string("EURUSD"));
    QVERIFY(q["bid"].get<double>() < q["ask"].get<double>());
    QVERIFY(q["ask"].get<double>() - q["bid"].get<double>() < 0.0001); // a few points
    const auto unknown = waitWithin(_market.getMarketPrice(QStringLiteral("NOPE")));
    // An unknown symbol is an answer without a quote, not a timeout, so the outer value must be
    // there and the inner one absent.
    QVERIFY(unknown && !*unknown);
}

void TestMarketApiService::singlePrice_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answered");
    QTest::newRow("data of a 200")
        << 200 << QByteArray(R"({"success":true,"data":{"bid":1}})") << true;
    // A 503 with a successful body still yields its quote. The 500 in the next row fails because
    // its body says success is false.
    QTest::newRow("status is not examined")
        << 503 << QByteArray(R"({"success":true,"data":{"bid":1}})") << true;
    QTest::newRow("500 refused") << 500 << QByteArray(R"({"success":false})") << false;
    QTest::newRow("data no object") << 200 << QByteArray(R"({"success":true,"data":[1]})") << false;
}

void TestMarketApiService::singlePrice()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answered);
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/market/price/{symbol}"),
                              QStringLiteral("status"),
                              Json{{"status", status}, {"body", body.toStdString()}}));
    const auto quote = waitWithin(_market.getSinglePrice(QStringLiteral("EURUSD")));
    QVERIFY(quote);
    QCOMPARE(bool(*quote), answered);
}

void TestMarketApiService::symbolWithSlashReachesItsRoute()
{
    const auto quote = waitWithin(_market.getSinglePrice(QStringLiteral("btc/usdt?x")));
    QVERIFY(quote && !*quote); // the double does not know it
    // A symbol the double does know shows that the empty result before it came from the symbol and
    // not from a broken route.
    const auto known = waitWithin(_market.getSinglePrice(QStringLiteral("ethusd")));
    QVERIFY(known && *known);
    const Json seen = _double->requests();
    QCOMPARE(seen.size(), size_t(2));
    QCOMPARE(seen[0]["route"].get<std::string>(), std::string("/api/v1/market/price/{symbol}"));
    QCOMPARE(seen[0]["params"]["symbol"].get<std::string>(), std::string("BTC/USDT?X"));
    // Quotes are asked for without a login, so no authorization header may be sent.
    QVERIFY(!seen[0]["headers"].contains("authorization"));
}

void TestMarketApiService::products_data()
{
    QTest::addColumn<QByteArray>("body"); // empty: the double's own list
    QTest::addColumn<QByteArray>("expected");
    // Unlike in the price map, wrong elements are not skipped. Three elements in give three out,
    // so the positions in the list are kept.
    QTest::newRow("elements that are no object become empty maps")
        << QByteArray(R"({"success":true,"data":[{"symbol":"EURUSD"},7,null]})")
        << QByteArray(R"([{"symbol":"EURUSD"},{},{}])");
    QTest::newRow("data no list") << QByteArray(R"({"success":true,"data":{"a":1}})")
                                  << QByteArray("[]");
    QTest::newRow("no data") << QByteArray(R"({"success":true})") << QByteArray("[]");
}

void TestMarketApiService::products()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    // The count of 1 limits the fault to one request. The second call below then gets the double's
    // own 49 products, which shows that a bad answer does not stick.
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/products"), QStringLiteral("status"),
                              Json{{"body", body.toStdString()}, {"count", 1}}));
    QCOMPARE(waitWithin(_market.getProducts()).value_or(Json()).dump(),
             JsonText::parse(expected).dump());
    const Json all = waitWithin(_market.getProducts()).value_or(Json());
    QCOMPARE(all.size(), size_t(49));
    QCOMPARE(all[0]["symbol"].get<std::string>(), std::string("EURUSD"));
}

void TestMarketApiService::slowBodyEndsEmpty()
{
    // The server would hold the body for 3000 ms, ten times the limit of 300 ms set in
    // initTestCase.
    const Json slow{{"delay_ms", 3000}};
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/market/prices"), QStringLiteral("slow_body"),
                              slow));
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/market/price/{symbol}"),
                              QStringLiteral("slow_body"), slow));
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/market/kline/{symbol}"),
                              QStringLiteral("drop_mid_body"), slow));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(waitWithin(_market.getMarketPrices()).value_or(Json()).dump(), std::string("{}"));
    QVERIFY(!waitWithin(_market.getSinglePrice(QStringLiteral("EURUSD"))).value_or(Json()));
    // Set to true beforehand, since a page that failed must bring the flag back to false and not
    // leave the result of an earlier call standing.
    _market.lastKlineEmpty = true;
    const auto page = waitWithin(
        _market.getKlinePage(QStringLiteral("EURUSD"), std::nullopt, QStringLiteral("1h"), 10));
    QVERIFY(page && page->candles.empty() && !page->hasMore);
    QVERIFY(!_market.lastKlineEmpty);
    // Three calls of about 300 ms each come to roughly 0.9 seconds, while a single call that
    // waited for the server would already take 3.
    QVERIFY(clock.elapsed() < 2500); // ended by the body limit, not by the server
}

void TestMarketApiService::answersPastTheirLimitEndEmpty()
{
    // A service of its own, so the small byte limit does not reach the other tests.
    MarketApiService market;
    MarketApiService::Limits limits;
    // With a whole minute for the body, it is the size and not the time that has to end these
    // calls.
    limits.body = std::chrono::seconds(60);
    limits.bodyBytes = 1 << 20;
    market.setLimits(limits);
    // A declared length past the limit, and an endless body without one.
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/products"), QStringLiteral("large_body"),
                              {{"bytes", 2 << 20}}));
    // The cast is needed because shifting a 32-bit int by 40 is undefined. No length is announced
    // for this body, so the service can notice the excess only by counting while it reads; for the
    // products, 2 MiB are declared against a limit of 1 MiB.
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/market/prices"), QStringLiteral("large_body"),
                              {{"bytes", qint64(1) << 40}, {"unsized", true}}));
    QCOMPARE(waitWithin(market.getProducts()).value_or(Json()).dump(), std::string("[]"));
    const auto prices = waitWithin(market.fetchMarketPrices());
    // fetchMarketPrices reports a failure as an absent value, where getMarketPrices in the test
    // above gives an empty object.
    QVERIFY(prices && !*prices);
}

void TestMarketApiService::periodToInterval_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("interval");
    QTest::newRow("M1") << "M1"
                        << "1min";
    QTest::newRow("M5") << "M5"
                        << "5min";
    QTest::newRow("M15") << "M15"
                         << "15min";
    QTest::newRow("M30") << "M30"
                         << "30min";
    QTest::newRow("H1") << "H1"
                        << "1h";
    QTest::newRow("H4") << "H4"
                        << "4h";
    QTest::newRow("D1") << "D1"
                        << "1day";
    QTest::newRow("W1") << "W1"
                        << "1week";
    // Unknown periods fall back to 1h instead of failing, and the match is exact: m1 gives 1h, not
    // 1min.
    QTest::newRow("lower case is unknown") << "m1"
                                           << "1h";
    QTest::newRow("MN1") << "MN1"
                         << "1h";
    QTest::newRow("empty") << ""
                           << "1h";
}

void TestMarketApiService::periodToInterval()
{
    QFETCH(QString, period);
    QFETCH(QString, interval);
    QCOMPARE(MarketApiService::periodToInterval(period), interval);
}

// Zero stands for "no usable price", whether the field is absent, negative, not finite or too
// large. The upper bound is inclusive: 1e12 is kept, while 1.1e12 gives 0. Texts follow the same
// rules as numbers.
void TestMarketApiService::priceOf_data()
{
    QTest::addColumn<QByteArray>("quote");
    QTest::addColumn<double>("bid");

    QTest::newRow("number") << QByteArray(R"({"bid":1.0852})") << 1.0852;
    QTest::newRow("text") << QByteArray(R"({"bid":" 1.0852 "})") << 1.0852;
    QTest::newRow("absent") << QByteArray(R"({})") << 0.0;
    QTest::newRow("text inf") << QByteArray(R"({"bid":"inf"})") << 0.0;
    QTest::newRow("text -inf") << QByteArray(R"({"bid":"-inf"})") << 0.0;
    QTest::newRow("text nan") << QByteArray(R"({"bid":"nan"})") << 0.0;
    QTest::newRow("negative") << QByteArray(R"({"bid":-1.2})") << 0.0;
    QTest::newRow("absurdly large") << QByteArray(R"({"bid":1e300})") << 0.0;
    QTest::newRow("at the bound") << QByteArray(R"({"bid":1e12})") << 1e12;
    QTest::newRow("past the bound as text") << QByteArray(R"({"bid":"1.1e12"})") << 0.0;
}

void TestMarketApiService::priceOf()
{
    QFETCH(QByteArray, quote);
    QFETCH(double, bid);
    // QCOMPARE allows doubles a small relative difference, but none when one side is 0, so the
    // rejected rows need an exact zero.
    QCOMPARE(MarketApiService::priceOf(JsonText::parse(quote), "bid"), bid);
}

QTEST_GUILESS_MAIN(TestMarketApiService)
#include "tst_market_api_service.moc"
