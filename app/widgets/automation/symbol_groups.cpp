/*
 * Gathers the symbol table into one list per category and gives the localisation key for a
 * category's heading.
 */
#include "widgets/automation/symbol_groups.h"

#include "services/trade/zoln_symbols.h"

// Groups are searched in a list, since a sorted map would lose the table's order. Rows forex A,
// metal B, forex C give forex [A, C], then metal [B].
SymbolGroups groupedSymbols()
{
    SymbolGroups groups;
    for (const ZolnSymbol &row : ZolnSymbols::all()) {
        auto group = std::find_if(groups.begin(), groups.end(), [&row](const auto &entry) {
            return entry.first == row.category;
        });
        if (group == groups.end())
            groups.append({row.category, {row.symbol}});
        else
            group->second.append(row.symbol);
    }
    return groups;
}

// The keys are not simply the category names: "metal" becomes "metals" and "stock" becomes
// "market_stocks".
QString catKey(const QString &category)
{
    if (category == QLatin1String("forex"))
        return QStringLiteral("forex");
    if (category == QLatin1String("metal"))
        return QStringLiteral("metals");
    if (category == QLatin1String("energy"))
        return QStringLiteral("energy");
    if (category == QLatin1String("crypto"))
        return QStringLiteral("crypto");
    if (category == QLatin1String("indices"))
        return QStringLiteral("indices");
    if (category == QLatin1String("stock"))
        return QStringLiteral("market_stocks");
    return QStringLiteral("all");
}
