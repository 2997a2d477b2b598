// The one client of the market data: candle pages, the price map and one symbol's price from the
// market-data gateway, and the product list from the API host. No login, no token, no
// User-Agent of its own. Every operation answers an empty result on any failure; nothing is
// cached. It also holds the table that turns chart periods into candle intervals.
#pragma once

#include "base/json.h"
#include "services/trade/http_client.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct KlinePage {
    Json candles =
        Json::array(); // candle maps, oldest first: time, open, high, low, close, is_closed
    std::optional<bool> hasMore; // older candles exist before this page
    // This request was answered successfully but held no usable candle (an empty series, as
    // opposed to a failure); `lastKlineEmpty` tells the same of the client's latest request.
    bool emptySeries = false;
};

class MarketApiService {
public:
    static MarketApiService &instance();

    // True exactly when the last candle page was answered successfully but held no usable
    // candle; false after a failed page. The chart resets it before it asks.
    bool lastKlineEmpty = false;

    QCoro::Task<KlinePage> getKlinePage(QString symbol, std::optional<qint64> endTime,
                                        QString interval, int count);
    QCoro::Task<Json> getKline(QString symbol, QString interval, int count);
    static QString klineUrl(const QString &symbol, std::optional<qint64> endTime,
                            const QString &interval, int count);

    // Symbol → quote map; empty on failure.
    QCoro::Task<Json> getMarketPrices() const;
    // The same map, or none when the request failed, so that an outage is told apart from an
    // answer without quotes (the quote list's poll fails on it).
    QCoro::Task<std::optional<Json>> fetchMarketPrices() const;
    // The price map's entry for the symbol in upper case.
    QCoro::Task<std::optional<Json>> getMarketPrice(QString symbol) const;
    // The gateway's data map for one symbol.
    QCoro::Task<std::optional<Json>> getSinglePrice(QString symbol) const;
    // Product maps; empty on failure.
    QCoro::Task<Json> getProducts() const;

    // The highest price a quote or a candle holds: far above any traded symbol's, and low enough
    // that a price times a contract size and lots stays a number a line can show.
    static constexpr double maxPrice = 1e12;
    // A price: above 0 and at most maxPrice (not NaN, not infinite).
    static bool isPrice(double value) { return value > 0 && value <= maxPrice; }
    // A price member of a candle or quote map: the number, else its text read as a number; 0 when
    // it is absent, unreadable or no price (an infinity, NaN, 0 or less, or above maxPrice).
    static double priceOf(const Json &map, const char *key);
    // A candle time the terminal can hold: whole seconds from the year 1 to the year 9999. Further
    // out, a time plus a zone's offset, the span between two times or the time in milliseconds
    // would overflow; such candles come only from a broken gateway and are dropped.
    static bool candleTimeInRange(qint64 epochSeconds);
    // An integer "time" as seconds when it is in that range (also one beyond 64 bits); else none.
    static std::optional<qint64> heldCandleTime(const Json &time);

    // "M1" → "1min" … "W1" → "1week"; anything else "1h".
    static QString periodToInterval(const QString &period);

    // Read limits; tests shorten them.
    struct Limits {
        std::chrono::milliseconds connect{10000};
        std::chrono::milliseconds headers{30000};
        std::chrono::milliseconds body{20000};
        std::chrono::milliseconds singlePriceBody{8000};
        qint64 bodyBytes = HttpLimits().bodyBytes; // a longer answer counts as malformed
    };
    void setLimits(const Limits &limits) { _limits = limits; }

private:
    HttpClient _httpClient(std::chrono::milliseconds body, const QString &timeoutText) const;
    // The reply's JSON object when the status is 200 (or any, when `anyStatus`); else none.
    QCoro::Task<std::optional<Json>> _getObject(QString url, std::chrono::milliseconds body,
                                                QString timeoutText, bool anyStatus) const;

    Limits _limits;
};
