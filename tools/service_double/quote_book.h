// The simulated market of the double: a random walk of every built-in symbol's mid price around
// its base price, bid below ask by a spread of a few points, and candle history by interval that
// ends at the current price.
#pragma once

#include "base/json.h"
#include "services/trade/zoln_symbols.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>

#include <optional>
#include <random>

struct CandlePage {
    Json candles = Json::array();
    bool hasMore = false;
};

class QuoteBook : public QObject {
public:
    explicit QuoteBook(quint32 seed);

    bool knows(const QString &symbol) const { return _quotes.count(symbol) > 0; }

    // The quote map of one symbol: bid, ask, price, spread, change, change_pct, market_status,
    // updated_at and the day's open, high, low and close.
    Json quote(const QString &symbol) const;
    Json allQuotes() const;
    Json products() const;

    // Candles of `intervalSeconds` ending at `endTime` (inclusive) or at the live bar, oldest
    // first.
    CandlePage candles(const QString &symbol, qint64 intervalSeconds, int count,
                       std::optional<qint64> endTime) const;

    // Seconds of an interval code ("1min" … "1week"), or none.
    static std::optional<qint64> intervalSeconds(const QString &interval);

    // One step of the walk; runs every second unless frozen.
    void step();

    // Test controls: a symbol's mid price (its candle history follows it), and a walk that
    // stands still.
    bool setMid(const QString &symbol, double mid);
    void setFrozen(bool frozen);

private:
    struct Quote {
        ZolnSymbol row;
        double mid = 0;
        double open = 0;
        double high = 0;
        double low = 0;
        int spreadPoints = 2;
    };
    double _round(const Quote &quote, double price) const;

    std::map<QString, Quote> _quotes;
    std::mt19937 _random;
    QTimer _walk;
};
