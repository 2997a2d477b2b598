// The market data: the product list on the API host, and the gateway's price map, one price and
// candle pages. Symbols are matched in upper case, as the gateway does.
#include "routes.h"

namespace {

// Serves the answers whose only payload is "data". klinePage builds its own object because
// "has_more" stands beside "data", not inside it.
DoubleResponse envelope(const Json &data)
{
    return DoubleResponse::json(Json{{"success", true}, {"data", data}});
}

// Checks the symbol, interval, output_size and end_time in that order and answers with the first
// failure, so an unknown symbol with a bad interval is a 404, not a 400. candles() is therefore
// called only with a known symbol, an accepted interval and a count from 1 to 5000.
DoubleResponse klinePage(const QuoteBook &market, const DoubleRequest &request,
                         const RouteParams &params)
{
    const QString symbol = params.value(QStringLiteral("symbol")).toUpper();
    if (!market.knows(symbol))
        return DoubleResponse::error(404, QStringLiteral("symbol not found"));
    // An absent interval means "1h". An empty result marks a name that intervalSeconds does not
    // accept, which becomes a 400 below.
    const auto interval =
        QuoteBook::intervalSeconds(request.queryValue(QStringLiteral("interval")).value_or("1h"));
    if (!interval)
        return DoubleResponse::error(400, QStringLiteral("invalid interval"));
    // ok starts as true so that a request without output_size passes the check with the default of
    // 100. When the parameter is there, toInt() sets ok: "abc" fails on ok, "0" and "5001" fail on
    // the range.
    bool ok = true;
    int count = 100;
    if (const auto size = request.queryValue(QStringLiteral("output_size")))
        count = size->toInt(&ok);
    if (!ok || count < 1 || count > 5000)
        return DoubleResponse::error(400, QStringLiteral("invalid output_size"));
    // Stays empty when the request names no end, so that candles() can tell "no end given" from an
    // end_time of 0.
    std::optional<qint64> endTime;
    if (const auto end = request.queryValue(QStringLiteral("end_time"))) {
        endTime = end->toLongLong(&ok);
        if (!ok)
            return DoubleResponse::error(400, QStringLiteral("invalid end_time"));
    }
    const CandlePage page = market.candles(symbol, *interval, count, endTime);
    return DoubleResponse::json(
        Json{{"success", true}, {"data", page.candles}, {"has_more", page.hasMore}});
}

// Test controls of the simulated market: move one symbol's price, freeze the walk.
void addMarketControls(RouteContext &context)
{
    QuoteBook &market = context.state.market;
    context.routes.add("POST", QStringLiteral("/_double/market/price"),
                       [&market](const DoubleRequest &request, const RouteParams &) {
                           const Json body = request.json();
                           // The order of these tests matters: [] on a const Json needs an object
                           // that has the key, so is_object() and contains() must come before each
                           // lookup.
                           if (!body.is_object() || !body.contains("symbol") ||
                               !body["symbol"].is_string() || !body.contains("mid") ||
                               !body["mid"].is_number())
                               return DoubleResponse::error(400, QStringLiteral("bad body"));
                           const QString symbol =
                               QString::fromStdString(body["symbol"].get<std::string>()).toUpper();
                           // The handler checks only the types. Whether the symbol and the price
                           // are acceptable is setMid's decision, and its false becomes the 400.
                           if (!market.setMid(symbol, body["mid"].get<double>()))
                               return DoubleResponse::error(400, QStringLiteral("bad price"));
                           return DoubleResponse::json(Json{{"success", true}});
                       });
    context.routes.add("POST", QStringLiteral("/_double/market/freeze"),
                       [&market](const DoubleRequest &request, const RouteParams &) {
                           const Json body = request.json();
                           // Freezing is the default: an empty body, {} or a "frozen" that is not
                           // a boolean all freeze, and only {"frozen": false} releases the walk.
                           // get<bool>() is reached only once the value is known to be a boolean.
                           const bool frozen = !body.is_object() || !body.contains("frozen") ||
                                               !body["frozen"].is_boolean() ||
                                               body["frozen"].get<bool>();
                           market.setFrozen(frozen);
                           return DoubleResponse::json(Json{{"success", true}});
                       });
}

} // namespace

void addMarketRoutes(RouteContext &context)
{
    // The handlers capture the QuoteBook, not the context, and the test controls act on this same
    // object.
    QuoteBook &market = context.state.market;
    context.routes.add("GET", QStringLiteral("/api/v1/products"),
                       [&market](const DoubleRequest &, const RouteParams &) {
                           return envelope(market.products());
                       });
    context.routes.add("GET", QStringLiteral("/api/v1/market/prices"),
                       [&market](const DoubleRequest &, const RouteParams &) {
                           return envelope(market.allQuotes());
                       });
    context.routes.add("GET", QStringLiteral("/api/v1/market/price/{symbol}"),
                       [&market](const DoubleRequest &, const RouteParams &params) {
                           const QString symbol = params.value(QStringLiteral("symbol")).toUpper();
                           // quote() is called only for a symbol the book knows; others end here
                           // with a 404.
                           if (!market.knows(symbol))
                               return DoubleResponse::error(404,
                                                            QStringLiteral("symbol not found"));
                           return envelope(market.quote(symbol));
                       });
    context.routes.add("GET", QStringLiteral("/api/v1/market/kline/{symbol}"),
                       [&market](const DoubleRequest &request, const RouteParams &params) {
                           return klinePage(market, request, params);
                       });
    addMarketControls(context);
}
