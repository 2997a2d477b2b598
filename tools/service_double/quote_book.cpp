/*
 * Holds one mutable price record per symbol and works out quotes and candles from it whenever they
 * are asked for. A timer calls the walk, which moves the mid and stretches the high and low;
 * setMid changes the same record directly. No candle is stored: each is computed from its bar
 * number and scaled to the current mid, so past candles shift when the mid moves. Quotes and
 * candles look the symbol up with at(), which throws for an unknown one, so callers check knows
 * first.
 */
#include "quote_book.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// The count includes the live bar, so the oldest bar served is the live bar number minus 4999.
constexpr qint64 historyBars = 5000; // bars of history the double knows before the live bar

int spreadPointsOf(const QString &category)
{
    if (category == QLatin1String("forex"))
        return 2;
    if (category == QLatin1String("metal"))
        return 3;
    return 5;
}

// A fixed pseudo-random number in [-1, 1] for a bar of a symbol's series.
double noise(const QString &symbol, qint64 interval, qint64 bar, int salt)
{
    // The value depends on the arguments alone and draws nothing from the walk's generator, so
    // asking for the same bar again gives the same candle shape. Callers pass a different salt for
    // each use, which keeps close, high, low and volume independent of each other.
    quint64 h = qHash(symbol) ^ (quint64(interval) * 0x9E3779B97F4A7C15ULL) ^
                (quint64(bar) * 0xBF58476D1CE4E5B9ULL) ^ quint64(salt);
    h ^= h >> 31;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 29;
    // The remainder runs from 0 to 2000000, so 0 gives -1, 500000 gives -0.5 and 2000000 gives 1.
    return double(h % 2000001) / 1000000.0 - 1.0;
}

// The shape of a series around the live price: slow waves and a little noise per bar.
double shape(const QString &symbol, qint64 interval, qint64 bar)
{
    // Swings grow with the square root of the bar length, as in a random walk: 0.002 for one
    // minute, about 0.0155 for one hour.
    const double scale = 0.002 * std::sqrt(double(interval) / 60.0);
    const double n = double(bar);
    return scale *
           (std::sin(n / 17.0) + 0.5 * std::sin(n / 5.3) + 0.3 * noise(symbol, interval, bar, 1));
}

} // namespace

QuoteBook::QuoteBook(quint32 seed) : _random(seed)
{
    // Mid, open, high and low all start at the base price. The open is not moved afterwards, so
    // the change in a quote is measured from the base price for as long as the book lives.
    for (const ZolnSymbol &row : ZolnSymbols::all()) {
        Quote quote{row,           row.basePrice, row.basePrice,
                    row.basePrice, row.basePrice, spreadPointsOf(row.category)};
        _quotes.emplace(row.symbol, quote);
    }
    _walk.callOnTimeout(this, &QuoteBook::step);
    _walk.start(1000);
}

double QuoteBook::_round(const Quote &quote, double price) const
{
    // With 4 digits, 1.23456 becomes 12345.6, rounds to 12346 and returns as 1.2346.
    const double factor = std::pow(10.0, double(quote.row.digits));
    return std::round(price * factor) / factor;
}

void QuoteBook::step()
{
    // Each move is relative to the current mid, with a standard deviation of 0.02 percent. The map
    // is walked in key order, so the order in which symbols draw from the seeded generator is
    // fixed.
    std::normal_distribution<double> move(0.0, 0.0002);
    for (auto &[symbol, quote] : _quotes) {
        const double base = quote.row.basePrice;
        // The limits also apply to a price from setMid: one set to ten times the base falls back
        // to 1.5 times the base at the next step, so a test that needs such a price must freeze
        // the walk first.
        quote.mid = std::clamp(quote.mid * (1.0 + move(_random)), base * 0.5, base * 1.5);
        quote.high = std::max(quote.high, quote.mid);
        quote.low = std::min(quote.low, quote.mid);
    }
}

bool QuoteBook::setMid(const QString &symbol, double mid)
{
    const auto it = _quotes.find(symbol);
    // Written as a negated comparison so that NaN is refused along with zero and negative prices.
    if (it == _quotes.end() || !(mid > 0))
        return false;
    Quote &quote = it->second;
    quote.mid = mid;
    quote.high = std::max(quote.high, mid);
    quote.low = std::min(quote.low, mid);
    return true;
}

void QuoteBook::setFrozen(bool frozen)
{
    // Freezing only stops the timer; a direct call of step still moves the prices. Starting a
    // running timer would begin its second anew, hence the check before the restart.
    if (frozen)
        _walk.stop();
    else if (!_walk.isActive())
        _walk.start(1000);
}

Json QuoteBook::quote(const QString &symbol) const
{
    const Quote &q = _quotes.at(symbol);
    const double point = std::pow(10.0, -double(q.row.digits));
    const double half = q.spreadPoints * point / 2.0;
    // The ask is built from the rounded bid, not from the mid, so that rounding cannot alter the
    // spread. With 5 digits, 2 points and a mid of 1.10000, the bid is 1.09999 and the ask
    // 1.10001.
    const double bid = _round(q, q.mid - half);
    const double ask = _round(q, bid + q.spreadPoints * point);
    // The percentage uses this rounded change and keeps four decimals: 0.0123 on an open of 1.1
    // gives 1.1182.
    const double change = _round(q, q.mid - q.open);
    return Json{
        {"symbol", JsonText::toStd(symbol)},
        {"bid", bid},
        {"ask", ask},
        {"price", _round(q, q.mid)},
        {"spread", _round(q, ask - bid)}, // a price distance, as the gateway sends it
        {"change", change},
        {"change_pct", std::round(change / q.open * 1e6) / 1e4},
        {"market_status", "open"},
        {"updated_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()},
        {"open", _round(q, q.open)},
        {"high", _round(q, q.high)},
        {"low", _round(q, q.low)},
        {"close", _round(q, q.mid)},
    };
}

Json QuoteBook::allQuotes() const
{
    Json map = Json::object();
    // Walks the same table the constructor filled the book from, so the throwing lookup in quote
    // finds each symbol.
    for (const ZolnSymbol &row : ZolnSymbols::all())
        map[JsonText::toStd(row.symbol)] = quote(row.symbol);
    return map;
}

Json QuoteBook::products() const
{
    Json list = Json::array();
    for (const ZolnSymbol &row : ZolnSymbols::all()) {
        // These values come from the symbol table and constants, so the walk does not affect them.
        // The previous close equals the open in the quotes, and the two margin tiers meet at 10
        // lots and end at the maximum lot.
        list.push_back(Json{
            {"symbol", JsonText::toStd(row.symbol)},
            {"name", JsonText::toStd(row.symbol)},
            {"category", JsonText::toStd(row.category)},
            {"decimal_places", row.digits},
            {"digits", row.digits},
            {"prev_close", row.basePrice},
            {"contract_size", row.contractSize},
            {"min_lot", 0.01},
            {"max_lot", 100.0},
            {"leverage", 100},
            {"margin_type", "percentage"},
            {"margin_tiers", Json::array({Json{{"tier_level", 1},
                                               {"lot_min", 0.0},
                                               {"lot_max", 10.0},
                                               {"margin_multiplier", 1.0},
                                               {"initial_margin", 1.0},
                                               {"maintenance_margin", 0.5}},
                                          Json{{"tier_level", 2},
                                               {"lot_min", 10.0},
                                               {"lot_max", 100.0},
                                               {"margin_multiplier", 2.0},
                                               {"initial_margin", 2.0},
                                               {"maintenance_margin", 1.0}}})},
        });
    }
    return list;
}

std::optional<qint64> QuoteBook::intervalSeconds(const QString &interval)
{
    // Built once, on the first call. The match is exact and case-sensitive, and "1h" and "4h"
    // serve both spellings.
    static const QHash<QString, qint64> seconds{
        {QStringLiteral("1min"), 60},
        {QStringLiteral("5min"), 300},
        {QStringLiteral("15min"), 900},
        {QStringLiteral("30min"), 1800},
        {QStringLiteral("1h"), 3600},
        {QStringLiteral("4h"), 14400},
        {QStringLiteral("1day"), 86400},
        {QStringLiteral("1week"), 604800},
        // The short names that the candle history asks with.
        {QStringLiteral("1m"), 60},
        {QStringLiteral("5m"), 300},
        {QStringLiteral("15m"), 900},
        {QStringLiteral("1d"), 86400},
    };
    const auto it = seconds.find(interval);
    if (it == seconds.end())
        return std::nullopt;
    return *it;
}

CandlePage QuoteBook::candles(const QString &symbol, qint64 interval, int count,
                              std::optional<qint64> endTime) const
{
    const Quote &q = _quotes.at(symbol);
    // Bars are numbered from the Unix epoch: at second 1000000 with an interval of 60, the live
    // bar is 16666 and began at 999960. The interval must not be zero.
    const qint64 liveBar = QDateTime::currentSecsSinceEpoch() / interval;
    const qint64 firstBar = liveBar - historyBars + 1;
    qint64 lastBar = liveBar;
    // An end time within a bar includes that whole bar, and one in the future is cut back to the
    // live bar.
    if (endTime)
        lastBar = std::min(liveBar, *endTime / interval);
    CandlePage page;
    // An end before the history, or a count of zero or less, gives an empty page that reports
    // nothing more to load.
    if (lastBar < firstBar || count <= 0)
        return page;
    // A count of 100 ending at bar 500 starts at 401, since both ends are included. A count that
    // reaches past the history is cut at the first bar, and hasMore is then false.
    const qint64 from = std::max(firstBar, lastBar - count + 1);
    page.hasMore = from > firstBar;
    const double liveShape = shape(symbol, interval, liveBar);
    const auto closeOf = [&](qint64 bar) {
        // For the live bar the exponent is zero, so its close is exactly the mid. The exponential
        // also keeps every other close positive.
        return q.mid * std::exp(shape(symbol, interval, bar) - liveShape);
    };
    for (qint64 bar = from; bar <= lastBar; ++bar) {
        // A bar opens at the close of the one before, so neighbouring bars join without a gap. The
        // oldest bar takes its open from a bar that is not served itself.
        const double open = closeOf(bar - 1);
        const double close = closeOf(bar);
        const double wick = 0.0005 * std::sqrt(double(interval) / 60.0);
        // The factor is at least 1 here and at most 1 for the low, so the wicks always enclose
        // open and close.
        const double high =
            std::max(open, close) * (1 + wick * std::abs(noise(symbol, interval, bar, 2)));
        const double low =
            std::min(open, close) * (1 - wick * std::abs(noise(symbol, interval, bar, 3)));
        // The time is the start of the bar in epoch seconds, and the volume lies between 100 and
        // 900.
        page.candles.push_back(
            Json{{"time", bar * interval},
                 {"open", _round(q, open)},
                 {"high", _round(q, high)},
                 {"low", _round(q, low)},
                 {"close", _round(q, close)},
                 {"volume", std::round(500 + 400 * noise(symbol, interval, bar, 4))},
                 {"is_closed", bar != liveBar}});
    }
    return page;
}
