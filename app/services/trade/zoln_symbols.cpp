/*
 * Holds a fixed table of tradable symbols and answers lookups in it without any request. `find`
 * scans the rows that `all` builds, and `digits` and `basePrice` go through `find`, replacing a
 * missing row with a default. The table is constant once built, so lookups share it without
 * locking.
 */
#include "services/trade/zoln_symbols.h"

#include <algorithm>

// The reference stays valid until the program ends, so callers may keep it or pointers to its
// rows.
const std::vector<ZolnSymbol> &ZolnSymbols::all()
{
    // Built on the first call, and the language makes that safe when several threads arrive
    // together. Each row gives symbol, reference price, digits, category and contract size, in the
    // constructor's order; price and contract size are both doubles, so swapping them would still
    // compile. Row order is display order, so a new symbol belongs inside its category's block.
    // For EURUSD, 5 digits make one point 0.00001, which over a contract of 100000 is 1 USD; for
    // XAUUSD, 0.01 over 100 is also 1 USD.
    static const std::vector<ZolnSymbol> rows{
        {QStringLiteral("EURUSD"), 1.16929, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("GBPUSD"), 1.36395, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("USDJPY"), 158.812, 3, QStringLiteral("forex"), 100000},
        {QStringLiteral("USDCAD"), 1.37546, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("USDCHF"), 0.80024, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("AUDUSD"), 0.71557, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("NZDUSD"), 0.59694, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("AUDJPY"), 113.656, 3, QStringLiteral("forex"), 100000},
        {QStringLiteral("CADJPY"), 115.458, 3, QStringLiteral("forex"), 100000},
        {QStringLiteral("CHFJPY"), 198.432, 3, QStringLiteral("forex"), 100000},
        {QStringLiteral("EURJPY"), 185.706, 3, QStringLiteral("forex"), 100000},
        {QStringLiteral("GBPJPY"), 216.62, 3, QStringLiteral("forex"), 100000},
        {QStringLiteral("NZDJPY"), 94.8042, 3, QStringLiteral("forex"), 100000},
        {QStringLiteral("AUDCHF"), 0.57264, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("AUDNZD"), 1.19845, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("CADCHF"), 0.58161, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("EURAUD"), 1.63376, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("EURCAD"), 1.60828, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("EURCHF"), 0.93582, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("EURGBP"), 0.85713, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("EURNZD"), 1.95825, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("GBPAUD"), 1.90577, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("GBPCAD"), 1.87607, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("GBPCHF"), 1.09153, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("GBPNZD"), 2.28508, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("NZDCHF"), 0.47774, 5, QStringLiteral("forex"), 100000},
        {QStringLiteral("XAUUSD"), 4571.05, 2, QStringLiteral("metal"), 100},
        {QStringLiteral("XAGUSD"), 69.322, 3, QStringLiteral("metal"), 5000},
        {QStringLiteral("XPTUSD"), 1888.66, 2, QStringLiteral("metal"), 100},
        {QStringLiteral("XPDUSD"), 1361.5, 2, QStringLiteral("metal"), 100},
        {QStringLiteral("WTI"), 86.369, 3, QStringLiteral("energy"), 1000},
        {QStringLiteral("BRENT"), 91.598, 3, QStringLiteral("energy"), 1000},
        {QStringLiteral("NATGAS"), 2.7781, 4, QStringLiteral("energy"), 10000},
        {QStringLiteral("BTCUSD"), 77154.07, 2, QStringLiteral("crypto"), 1},
        {QStringLiteral("ETHUSD"), 2388.27, 2, QStringLiteral("crypto"), 50},
        {QStringLiteral("SOLUSD"), 91.003, 2, QStringLiteral("crypto"), 500},
        {QStringLiteral("US500"), 7681.54, 3, QStringLiteral("indices"), 50},
        {QStringLiteral("NAS100"), 29420.0, 3, QStringLiteral("indices"), 20},
        {QStringLiteral("DJ30"), 52993.8, 1, QStringLiteral("indices"), 5},
        {QStringLiteral("GER30"), 26117.5, 2, QStringLiteral("indices"), 10},
        {QStringLiteral("UK100"), 10800.46, 2, QStringLiteral("indices"), 10},
        {QStringLiteral("FRA40"), 8485.84, 2, QStringLiteral("indices"), 20},
        {QStringLiteral("HK50"), 26010.6, 1, QStringLiteral("indices"), 2},
        {QStringLiteral("AAPL"), 310.79, 2, QStringLiteral("stock"), 200},
        {QStringLiteral("TSLA"), 345.21, 2, QStringLiteral("stock"), 200},
        {QStringLiteral("NVDA"), 216.64, 2, QStringLiteral("stock"), 200},
        {QStringLiteral("SPCX"), 163.37, 2, QStringLiteral("stock"), 300},
        {QStringLiteral("AMZN"), 259.6, 2, QStringLiteral("stock"), 200},
        {QStringLiteral("MSFT"), 540.98, 2, QStringLiteral("stock"), 100},
    };
    return rows;
}

// Answers a copy of the row, so the caller may change it without touching the table.
std::optional<ZolnSymbol> ZolnSymbols::find(const QString &symbol)
{
    const auto &rows = all();
    // A linear scan that stops at the first match, so a duplicate symbol added further down would
    // never be found. "eurusd" and "" match no row.
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [&symbol](const ZolnSymbol &row) { return row.symbol == symbol; });
    if (it == rows.end())
        return std::nullopt;
    return *it;
}

// The default of 5 is also a real value in the table, so the answer alone does not show whether
// the symbol is known; a caller that must tell asks `find`.
qint64 ZolnSymbols::digits(const QString &symbol)
{
    const auto row = find(symbol);
    return row ? row->digits : 5;
}

// An unknown symbol gets 1.085 whatever its real price level, so a caller that needs a price of
// the right size checks `find` first.
double ZolnSymbols::basePrice(const QString &symbol)
{
    const auto row = find(symbol);
    return row ? row->basePrice : 1.085;
}
