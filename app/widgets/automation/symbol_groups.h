// The built-in symbol table grouped by category, as the symbol drop-downs of the automated-order
// views list it, and the localisation key that heads each category.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Categories in the order of their first row, symbols in table order within each.
using SymbolGroups = QList<QPair<QString, QStringList>>;
SymbolGroups groupedSymbols();

// "forex", "metals", "energy", "crypto", "indices", "market_stocks"; "all" for any other category.
QString catKey(const QString &category);

// The value of a category's header entry: never a symbol.
inline const QString symbolHeaderPrefix = QStringLiteral("§cat:");
