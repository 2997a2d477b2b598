// The double's trading signals: a fixed set of published signals and their providers, per user
// the followed signals, the subscriptions with their follow preferences, and the follow trades the
// service opens for a subscription that trades automatically. A signal's entry is its symbol's
// price when it is read, its take profit and stop loss at the provider's distances from it. A
// follow trade is a market position of the trading book on the subscription's follow account: its
// lots, prices, profit and close are the position's.
#pragma once

#include "trade_answer.h"

class TradingBook;

#include <map>

class SignalDesk {
public:
    SignalDesk(TradingBook &book, MarketLookup market);

    // `subscribed` and `followed` tell what each signal is to `userId`.
    TradeAnswer published(int page, int pageSize, qint64 userId) const;
    TradeAnswer follow(qint64 userId, const QString &signalId);
    TradeAnswer unfollow(qint64 userId, const QString &signalId);

    TradeAnswer subscriptions(qint64 userId) const;
    TradeAnswer saveSubscription(qint64 userId, const Json &body);
    TradeAnswer updateAutoTrade(qint64 userId, const QString &providerId, const Json &body);
    TradeAnswer unsubscribe(qint64 userId, const QString &providerId);

    // The data of a pushed "signal_fired" event that names a published signal, with what the
    // push left out of that signal's symbol, side and prices.
    Json firedData(const Json &data) const;

    TradeAnswer followTrades(qint64 userId);
    TradeAnswer followStats(qint64 userId);
    TradeAnswer closeFollowTrade(qint64 userId, const QString &tradeId);

    void reset();

private:
    const Json *_signal(const QString &key, const char *field) const;
    // The signal with its entry, take profit and stop loss at the current price.
    Json _atMarket(const Json &signal) const;
    // Copies the preference keys of `body` into `subscription`; false with `error` when one is
    // out of range.
    static bool _applyPrefs(const Json &body, Json &subscription, QString *error);
    void _openFollowTrade(qint64 userId, const Json &subscription);
    // Brings the user's follow trades up to their positions: lots, current price and profit of
    // an open one, the close of one whose position was closed.
    void _followPositions(qint64 userId);
    static QString _bookAccount(const Json &trade);

    TradingBook &_book;
    MarketLookup _market;
    Json _signals;                         // the published signals, newest first, unpriced
    std::map<qint64, Json> _followed;      // user → [signal id]
    std::map<qint64, Json> _subscriptions; // user → {provider id text → subscription}
    std::map<qint64, Json> _trades;        // user → [follow trade]
    // Signal id → the provider's distances of its take profit and stop loss from the entry.
    std::map<qint64, std::pair<double, double>> _levels;
    qint64 _lastTradeId = 7000;
};
