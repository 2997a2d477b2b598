// The trading properties of one symbol (contract size, spread, lot limits, margin mode or
// leverage), today's prices and status, and the margin tiers on tiered margin. Fetched once.
#pragma once

#include "base/json.h"
#include "widgets/chart_tools/market_data_dialog.h"
#include "widgets/chart_tools/symbol_props_model.h"

#include <qcoro/qcorotask.h>

#include <optional>

class SymbolPropsDialog : public MarketDataDialog {
    Q_OBJECT
public:
    SymbolPropsDialog(QWidget *context, QString symbol);

    bool loading() const { return _loading; }
    // What the dialog lists for the state it holds.
    SymbolProps::Sheet sheet() const;

private:
    QWidget *_build() override;
    QWidget *_sheetView(const SymbolProps::Sheet &sheet) const;
    QWidget *_buildRow(const SymbolProps::Row &row) const;
    QWidget *_buildMarginTiersTable(const QList<SymbolProps::Tier> &tiers) const;
    QCoro::Task<> _load();

    QString _symbol;
    std::optional<Json> _quote;
    std::optional<Json> _product;
    bool _loading = true;
};
