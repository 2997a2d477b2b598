// What the new-grid dialog holds and decides: the proposed band around a symbol's price, the
// reading of its fields and the unsaved session built from them. No widget: the dialog shows it.
#pragma once

#include "services/automation/grid_session.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class GridEngine;

namespace GridDraft {
// Every "," becomes ".", blanks around are dropped; none when it does not read, is not a number
// or is not above 0.
std::optional<double> readPrice(const QString &text);
// Trimmed, as a whole number ("5.0" does not read); 0 when it does not read.
qint64 readLayers(const QString &text);
// A proposed price: 2 decimals for a reference from 100 on, 3 from 1 on, else 5.
QString _fmt(double value, double reference);
// The engine's last bid above 0, else its last ask above 0, else the table's base price, else 0.
double priceOf(const GridEngine &engine, const QString &symbol);
} // namespace GridDraft

struct GridDraftForm {
    using PriceOf = std::function<double(const QString &symbol)>;

    // The first values for `symbol` (the table's first symbol when it is not one of the table's).
    static GridDraftForm initial(const QString &symbol, const PriceOf &priceOf);

    QString symbol;
    double reference = 0;
    QString lower, upper;
    QString step = QStringLiteral("0.5");
    QString layers = QStringLiteral("5");
    QString lots = QStringLiteral("0.01");
    QString stopBuy, stopSell;
    GridMode mode = GridMode::both;
    bool closeOnStop = true;

    // A new symbol refills the band and both stop lines from its price (empties them without
    // one); an empty or unchanged symbol changes nothing.
    void onSymbolChanged(const QString &newSymbol, const PriceOf &priceOf);
    // The session of the current values; `validUntil` is the week's end at this moment.
    GridSession buildDraft(qint64 validUntil) const;

private:
    void _propose();
};

// "grid_preview_ok · 1.0~2.0 · 5 layers · step 0.0075" for a session that passed the checks.
QString gridPreviewText(const GridSession &session);
// The same parts, to be joined by " · ".
QStringList gridPreviewParts(const GridSession &session);
