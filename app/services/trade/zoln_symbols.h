// The 49 symbols the terminal knows without asking the service: display order, a reference
// price, price digits, category and contract size.
#pragma once

#include <QString>

#include <optional>
#include <vector>

struct ZolnSymbol {
    ZolnSymbol(QString symbol, double basePrice, qint64 digits, QString category,
               double contractSize)
        : symbol(std::move(symbol)), basePrice(basePrice), digits(digits),
          category(std::move(category)), contractSize(contractSize)
    {
    }

    QString symbol;   // as the service names it, upper case
    double basePrice; // used where no live price is known
    qint64 digits;    // decimal places of its prices; one point is 10^-digits
    QString category; // "forex", "metal", "energy", "crypto", "indices" or "stock"
    double contractSize;
};

class ZolnSymbols {
public:
    // In display order; categories in blocks: forex, metal, energy, crypto, indices, stock.
    static const std::vector<ZolnSymbol> &all();

    // The row of exactly `symbol` (case-sensitive), or none.
    static std::optional<ZolnSymbol> find(const QString &symbol);
    static qint64 digits(const QString &symbol);    // 5 when unknown
    static double basePrice(const QString &symbol); // 1.085 when unknown
};
