/*
 * Gives the order book, signal desk, grids and conditionals one shared price lookup, in which a
 * price set by hand overrides the live one. Setting a price settles at once, the book before the
 * grids and conditionals. Clearing prices does not settle, so live quotes take effect at the next
 * settle.
 */
#include "trading_state.h"

#include "quote_book.h"
#include "services/trade/zoln_symbols.h"

std::optional<MarketQuote> TradingState::quoteFrom(const QuoteBook &market, const QString &symbol)
{
    const auto row = ZolnSymbols::find(symbol);
    if (!row || !market.knows(symbol)) return std::nullopt;
    const Json quote = market.quote(symbol);
    MarketQuote answer;
    answer.bid = quote.value("bid", 0.0);
    answer.ask = quote.value("ask", 0.0);
    answer.contractSize = row->contractSize;
    answer.digits = int(row->digits);
    return answer;
}

// The lookups capture `this`, so they stay tied to this object's address.
TradingState::TradingState(MarketLookup live)
    : _live(std::move(live)), book([this](const QString &symbol) { return quote(symbol); }),
      signalDesk(book, [this](const QString &symbol) { return quote(symbol); }),
      grids(book, [this](const QString &symbol) { return quote(symbol); }),
      conditionals(book, [this](const QString &symbol) { return quote(symbol); })
{
}

std::optional<MarketQuote> TradingState::quote(const QString &symbol) const
{
    const auto live = _live ? _live(symbol) : std::nullopt;
    const auto fixed = _fixed.find(symbol);
    if (fixed == _fixed.end()) return live;
    MarketQuote quote = fixed->second;
    // A fixed price sets only bid and ask; contract size and digits follow the live quote when
    // there is one.
    if (live) {
        quote.contractSize = live->contractSize;
        quote.digits = live->digits;
    }
    return quote;
}

void TradingState::setPrice(const QString &symbol, double bid, double ask)
{
    MarketQuote quote;
    quote.bid = bid;
    quote.ask = ask;
    _fixed[symbol.toUpper()] = quote;
    settle();
}

void TradingState::clearPrices()
{
    _fixed.clear();
}

void TradingState::reset()
{
    _fixed.clear();
    book.reset();
    lists.reset();
    signalDesk.reset();
    grids.reset();
    conditionals.reset();
    TradeClock::setAhead(0);
}

void TradingState::settle()
{
    book.settle();
    grids.settle();
    conditionals.settle();
}
