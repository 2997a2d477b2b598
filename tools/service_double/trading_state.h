// Everything the double trades and keeps for its users: accounts and orders, favourites and
// price alerts, signals, the hosted grids and the conditional orders. All of it sees one market:
// the quote book's prices, or a price a test has fixed for a symbol.
#pragma once

#include "conditional_desk.h"
#include "hosted_grids.h"
#include "signal_desk.h"
#include "trade_answer.h"
#include "trading_book.h"
#include "user_lists.h"

#include <map>

class QuoteBook;

class TradingState {
public:
    // The quote book's price of a symbol it knows, with the symbol's contract size.
    static std::optional<MarketQuote> quoteFrom(const QuoteBook &market, const QString &symbol);

    // `live` gives the simulated price of a symbol.
    explicit TradingState(MarketLookup live);

    // A test fixes a symbol's bid and ask until `clearPrices`; the trading state settles at once.
    void setPrice(const QString &symbol, double bid, double ask);
    void clearPrices();
    std::optional<MarketQuote> quote(const QString &symbol) const;

    // Forgets every user's state, every fixed price and the clock's lead.
    void reset();

    // Runs the book's and the engines' checks against the current prices.
    void settle();

private:
    MarketLookup _live;
    std::map<QString, MarketQuote> _fixed;

public:
    TradingBook book;
    UserLists lists;
    SignalDesk signalDesk;
    HostedGrids grids;
    ConditionalDesk conditionals;
};
